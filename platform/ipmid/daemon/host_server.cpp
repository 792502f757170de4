/*
 * Serves the D-Bus method execute. The sd-bus vtable routes each call to onExecute, which has
 * execute read the arguments, map the options to a session privilege, run the command and build
 * the reply struct. onExecute sends that reply itself, and it turns any thrown bus::Error or
 * standard exception into an sd-bus error reply. The constructor registers the vtable on the host
 * object and keeps the slot, so the method stays published while the HostServer lives.
 */
#include "daemon/host_server.hpp"

#include "core/session_privilege.hpp"
#include "daemon/command_runner.hpp"

#include <exception>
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

bus::Message execute(bus::Message& call)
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
        // A privilege option that sessionPrivilege rejects becomes an InvalidArgs error reply
        // rather than a generic failure.
        privilege = sessionPrivilege(options);
    }
    catch (const std::invalid_argument& e)
    {
        throw bus::Error::reply(SD_BUS_ERROR_INVALID_ARGS, e.what());
    }
    Outcome outcome = runCommand(netfn, cmd, data, privilege);

    sd_bus_message* raw = nullptr;
    bus::check(sd_bus_message_new_method_return(call.get(), &raw),
               "sd_bus_message_new_method_return");
    auto reply = bus::Message::adopt(raw);
    // The response netfn is the request's with bit 0 set, so a request on 0x06 is answered on
    // 0x07; lun and cmd are echoed as received.
    reply.append(ExecuteReply{static_cast<uint8_t>(netfn | 1), lun, cmd,
                              outcome.completionCode, std::move(outcome.data)});
    return reply;
}

int onExecute(sd_bus_message* message, void*, sd_bus_error* error)
{
    try
    {
        bus::Message call(message);
        auto reply = execute(call);
        bus::check(sd_bus_send(nullptr, reply.get(), nullptr), "sd_bus_send");
        // Returning 1 tells sd-bus the call was handled, so it sends no reply of its own.
        return 1;
    }
    catch (const bus::Error& e)
    {
        return sd_bus_error_set(error, e.name().c_str(), e.message().c_str());
    }
    catch (const std::exception& e)
    {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

// Unprivileged: without it, sd-bus would ask the bus daemon for every
// caller's credentials, one more round trip per request.
constexpr sd_bus_vtable hostVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("execute", "yyyaya{sv}",
                             SD_BUS_PARAM(netfn) SD_BUS_PARAM(lun) SD_BUS_PARAM(
                                 cmd) SD_BUS_PARAM(data) SD_BUS_PARAM(options),
                             "(yyyyay)", SD_BUS_PARAM(response), onExecute,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

HostServer::HostServer(bus::Bus& bus)
{
    sd_bus_slot* slot = nullptr;
    bus::check(sd_bus_add_object_vtable(bus.get(), &slot, hostObjectPath,
                                        hostInterfaceName, hostVtable, nullptr),
               "sd_bus_add_object_vtable");
    slot_ = bus::Slot::adopt(slot);
}

} // namespace ipmid
