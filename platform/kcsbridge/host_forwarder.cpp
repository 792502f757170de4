/*
 * Sends each host request to the IPMI daemon as an asynchronous execute call and turns the
 * daemon's answer, or its error, back into a host response. forward only starts the call and
 * returns its slot; the reply later reaches the callback it was given. responseTo yields a
 * response in every case: the daemon's own struct, or an error response whose completion code
 * comes from completionCodeOf.
 */
#include "kcsbridge/host_forwarder.hpp"

#include "loop/error_report.hpp"

#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace kcsbridge
{

namespace
{

// The options of a request from the system interface: none. (A session
// channel names its user and privilege here; the host has neither.)
using ExecuteOptions = std::map<std::string, std::variant<int32_t>>;
using ExecuteReply =
    std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, std::vector<uint8_t>>;

constexpr uint8_t unspecifiedError = 0xFF;

} // namespace

uint8_t completionCodeOf(std::string_view name)
{
    // The daemon refusing the caller, or the request's arguments.
    if (name == SD_BUS_ERROR_ACCESS_DENIED)
    {
        return 0xD4; // insufficient privilege
    }
    if (name == SD_BUS_ERROR_INVALID_ARGS)
    {
        return 0xCC; // invalid data field in request
    }
    return unspecifiedError;
}

bus::Slot HostForwarder::forward(const dummy::Request& request,
                                 sd_bus_message_handler_t callback,
                                 void* userdata)
{
    auto call = bus_.newMethodCall(hostServiceName, hostObjectPath,
                                   hostInterfaceName, "execute");
    call.append(request.netfn, request.lun, request.cmd, request.data,
                ExecuteOptions{});
    sd_bus_slot* slot = nullptr;
    // The time limit is passed in microseconds, as sd-bus takes it, so 30 s becomes 30000000; on
    // failure this throws before any slot exists.
    bus::check(
        sd_bus_call_async(bus_.get(), &slot, call.get(), callback, userdata,
                          std::chrono::microseconds(answerTimeLimit).count()),
        "sd_bus_call_async");
    // The returned slot owns the pending call, so releasing it keeps the callback from running.
    return bus::Slot::adopt(slot);
}

dummy::Response HostForwarder::responseTo(const dummy::Request& request,
                                          sd_bus_message* reply)
{
    // Error replies also cover the errors sd-bus builds itself for a timeout or a missing daemon;
    // each is answered with a completion code alone and logged with the request's netfn and cmd.
    if (const sd_bus_error* error = sd_bus_message_get_error(reply))
    {
        const uint8_t code = completionCodeOf(error->name);
        loop::reportError("netfn " + std::to_string(request.netfn) + " cmd " +
                          std::to_string(request.cmd) + ": " + error->name +
                          ": " + (error->message ? error->message : "") +
                          ": answered " + std::to_string(code));
        return dummy::errorResponse(request, code);
    }
    try
    {
        bus::Message message(reply);
        // A reply of the wrong shape throws here, so it is caught below and answered with the
        // unspecified error instead of being misread.
        if (message.signature() != "(yyyyay)")
        {
            throw std::runtime_error("a reply of signature \"" +
                                     message.signature() + "\"");
        }
        auto [netfn, lun, cmd, code, data] = message.read<ExecuteReply>();
        // The daemon's completion code and data go back unchanged; seq stays 0.
        return {.netfn = netfn,
                .cmd = cmd,
                .seq = 0,
                .lun = lun,
                .completionCode = code,
                .data = std::move(data)};
    }
    catch (const std::exception& e)
    {
        loop::reportError("netfn " + std::to_string(request.netfn) + " cmd " +
                          std::to_string(request.cmd) + ": " + e.what());
        return dummy::errorResponse(request, unspecifiedError);
    }
}

} // namespace kcsbridge
