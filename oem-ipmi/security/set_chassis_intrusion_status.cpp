/*
 * Handles the BIOS's intrusion switch report. The handler reads the intrusion settings and lets
 * decideIntrusionReport() choose a reaction. It carries that reaction out in order: event-log
 * entry, Status write, then the optional power-off. Because the Status write comes first, the host
 * is forced off only after the intrusion has been recorded; a failed write stops there with 0xFF.
 */
#include "security/set_chassis_intrusion_status.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "frame/host_power.hpp"
#include "frame/reporting.hpp"
#include "frame/request.hpp"
#include "logging/event_log.hpp"

#include <stdexcept>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetChassisIntrusionStatus";
// The only byte 0 value acted on; 0 and every other value are accepted and dropped.
constexpr uint8_t intrusionDetected = 1;

std::string eventText(IntrusionAction action)
{
    switch (action)
    {
    case IntrusionAction::ignore:
        return "[BIOSMsg] Chassis Intrusion Detected. Ignored.";
    case IntrusionAction::preventBoot:
        return "[BIOSMsg] Chassis Intrusion Detected. Preventing Boot to "
               "host.";
    case IntrusionAction::powerOff:
        return "[BIOSMsg] Chassis Intrusion Detected. Powering Off the host.";
    }
    // Reached only for a value outside the three enumerators, such as
    // static_cast<IntrusionAction>(3).
    throw std::invalid_argument("not an intrusion action");
}

} // namespace

std::optional<IntrusionReaction>
decideIntrusionReport(uint8_t state, const IntrusionSettings& settings)
{
    // An intrusion reported while a clear is pending is dropped.
    if (state != intrusionDetected || settings.clearRequest)
    {
        return std::nullopt;
    }
    return IntrusionReaction{eventText(settings.action),
                             settings.action == IntrusionAction::powerOff};
}

ipmi_ret_t ipmiOEMBIOSSetChassisIntrusionStatus(ipmi_netfn_t, ipmi_cmd_t,
                                                ipmi_request_t request,
                                                ipmi_response_t,
                                                ipmi_data_len_t dataLength,
                                                ipmi_context_t)
{
    const auto bytes = requestBytes(request, *dataLength);
    *dataLength = 0;
    // Only emptiness is checked; bytes after byte 0 are never looked at.
    if (bytes.empty())
    {
        return reject(handlerName,
                      {ccParmOutOfRange, "Parameter out of range"});
    }
    // 1. GetAll of the intrusion settings.
    IntrusionSettings settings{};
    // getClearReqAction() has already written the failure to the journal.
    if (getClearReqAction(settings.clearRequest, settings.action) != 0)
    {
        return ccOperationFailed;
    }
    const auto reaction = decideIntrusionReport(bytes[0], settings);
    if (!reaction)
    {
        return ccSuccess;
    }
    // 2. Create of the event-log entry.
    logging::commitEvent(dbus, reaction->event, logging::EventLevel::warning);
    // 3. Set of "Status"; the host stays on when it fails.
    if (setIntrusionStatus("HardwareIntrusion") != 0)
    {
        return ccOperationFailed;
    }
    // 4. StartUnit of the power-off.
    if (reaction->powerOff)
    {
        // If this throws, the event and the Status write have already happened.
        hostForcePowerOff();
    }
    return ccSuccess;
}

} // namespace ipmi
