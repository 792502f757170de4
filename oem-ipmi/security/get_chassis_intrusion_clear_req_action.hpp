#pragma once

#include "ipmid/api.hpp"
#include "security/intrusion_settings.hpp"

#include <array>
#include <cstdint>

namespace ipmi
{

// Command 0x7E: the BIOS asks whether a clear of the recorded intrusion is
// pending, and for the intrusion action. A pending clear is carried out.

// The 2-byte answer: "ClearRequest" as read (1 or 0) and the action's value.
// Never throws.
std::array<uint8_t, 2> clearReqActionResponse(const IntrusionSettings& read);

// The handler: the request is not looked at. Reads the settings; when a
// clear is pending, sets "Status" to "Normal", then "ClearRequest" to false,
// so that a failure between the two leaves the clear pending for the next
// request. Answers clearReqActionResponse() of the values read, or 0xFF with
// no data when the read or a write fails. Leaves as bus::Error on the
// failures that readSettings() throws, and as std::invalid_argument on an
// unknown "Action" text.
ipmi_ret_t ipmiOEMBIOSGetChassisIntrusionClearReqAction(
    ipmi_netfn_t netfn, ipmi_cmd_t cmd, ipmi_request_t request,
    ipmi_response_t response, ipmi_data_len_t dataLength,
    ipmi_context_t context);

} // namespace ipmi
