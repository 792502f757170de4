#include "daemon/host_server.hpp"

#include "core/session_privilege.hpp"
#include "daemon/command_runner.hpp"

#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace ipmid
{

namespace
{

using ExecuteReply =
    std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, std::vector<uint8_t>>;

ExecuteReply execute(uint8_t netfn, uint8_t lun, uint8_t cmd,
                     const std::vector<uint8_t>& data,
                     const ExecuteOptions& options)
{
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
    return {static_cast<uint8_t>(netfn | 1), lun, cmd, outcome.completionCode,
            std::move(outcome.data)};
}

} // namespace

HostServer::HostServer(bus::Bus& bus)
    : interface_(bus, hostObjectPath, hostInterfaceName)
{
    interface_.addMethod(
        "execute",
        std::function<ExecuteReply(uint8_t, uint8_t, uint8_t,
                                   std::vector<uint8_t>, ExecuteOptions)>(
            execute),
        {"netfn", "lun", "cmd", "data", "options"},
        {"netfn", "lun", "cmd", "cc", "data"});
    interface_.publish();
}

} // namespace ipmid
