#pragma once

#include "ipmid/api.hpp"
#include "security/intrusion_settings.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ipmi
{

// Command 0x79: the BIOS reports the state of the chassis intrusion switch.

// What the handler does about a reported intrusion: the Warning event-log
// entry of the configured action, then "Status" set to "HardwareIntrusion",
// then, for the power-off action, the host's power-off.
struct IntrusionReaction
{
    std::string event;
    bool powerOff;

    bool operator==(const IntrusionReaction&) const = default;
};

// Decides on the request's byte 0 and the settings read: only byte 0 = 1
// with no clear request pending is an intrusion to act on; anything else is
// accepted and dropped (none). Throws std::invalid_argument for an action
// value outside the enumeration.
std::optional<IntrusionReaction>
decideIntrusionReport(uint8_t state, const IntrusionSettings& settings);

// The handler: an empty request is refused with 0xC9 before anything else;
// otherwise the settings are read and decideIntrusionReport() is carried
// out. A failed read or a failed "Status" write answers 0xFF (and then the
// host stays on). Never answers data. Leaves as bus::Error on the failures
// that readSettings() and hostForcePowerOff() throw, and as
// std::invalid_argument on an unknown "Action" text.
ipmi_ret_t ipmiOEMBIOSSetChassisIntrusionStatus(ipmi_netfn_t netfn,
                                                ipmi_cmd_t cmd,
                                                ipmi_request_t request,
                                                ipmi_response_t response,
                                                ipmi_data_len_t dataLength,
                                                ipmi_context_t context);

} // namespace ipmi
