#pragma once

#include "bios/report_decision.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <span>

namespace ipmi
{

// Command 0x7A: the BIOS reports an event of its boot. The one event type,
// 0, is the CMOS checksum validation.
//
// Decides: fewer than 2 bytes or an event type other than 0 is refused with
// 0xC9; a passed validation (byte 1 = 0) is ignored; a failed one becomes
// the Warning report "[BIOSEvent] CMOS Checksum Validation Failed, BIOS
// Booting with default settings". Bytes after the second are not looked at.
// Never throws.
ReportDecision decideEventLogging(std::span<const uint8_t> request);

// The handler: carries out decideEventLogging(); never answers data.
ipmi_ret_t ipmiOEMBIOSEventLogging(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                   ipmi_request_t request,
                                   ipmi_response_t response,
                                   ipmi_data_len_t dataLength,
                                   ipmi_context_t context);

} // namespace ipmi
