#include "daemon/host_server.hpp"

#include "core/session_privilege.hpp"
#include "daemon/command_runner.hpp"

#include <stdexcept>
#include <tuple>
#include <vector>

namespace ipmid
{

namespace
{

// The reply as the BMC's daemon sends it: one struct (yyyyay).
using ExecuteReply =
    std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, std::vector<uint8_t>>;

void execute(bus::Message& call, bus::Message& reply)
{
    uint8_t netfn = 0;
    uint8_t lun = 0;
    uint8_t cmd = 0;
    std::vector<uint8_t> data;
    ExecuteOptions options;
    call.read(netfn, lun, cmd, data, options);

    CommandPrivilege privilege;
    try
    {
        privilege = sessionPrivilege(options);
    }
    catch (const std::invalid_argument& e)
    {
        throw bus::Error::reply(SD_BUS_ERROR_INVALID_ARGS, e.what());
    }
    Outcome outcome = runCommand(netfn, cmd, data, privilege);
    reply.append(ExecuteReply{static_cast<uint8_t>(netfn | 1), lun, cmd,
                              outcome.completionCode, std::move(outcome.data)});
}

} // namespace

HostServer::HostServer(bus::Bus& bus)
    : interface_(bus, hostObjectPath, hostInterfaceName)
{
    interface_.addMethod("execute", "yyyaya{sv}", "(yyyyay)", execute,
                         {"netfn", "lun", "cmd", "data", "options"},
                         {"response"});
    interface_.publish();
}

} // namespace ipmid
