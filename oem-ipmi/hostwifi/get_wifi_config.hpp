#pragma once

#include "frame/settings.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace ipmi
{

// Command 0xA0: the host asks for the Wi-Fi settings that the BMC keeps for
// it, relayed unchanged.

// The answer from the settings read: the record K, the Key text, S, the SSID
// text, T, the Security text (each length one byte, the texts as held,
// without terminators). Fails with "GetAll method call error at wificonf" on
// an error reply; with "Error while reading wificonf properties" on an
// unreadable reply or when "Key", "SSID" or "Security" is missing; with
// "ipmiHostGetWIFIConfig: Wi-Fi settings too long" when a text is over 255
// bytes. A value that is no string reads as an empty text; other properties
// are not looked at. Never throws but std::bad_alloc.
std::variant<std::vector<uint8_t>, SettingsFailure>
decideWifiConfig(const SettingsReply& settings);

// The handler: the request is not looked at; reads the settings and answers
// decideWifiConfig(), 0xFF with no data on its failures. Leaves as
// bus::Error on the failures that readSettings() throws.
ipmi_ret_t ipmiHostGetWIFIConfig(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                 ipmi_request_t request,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength,
                                 ipmi_context_t context);

} // namespace ipmi
