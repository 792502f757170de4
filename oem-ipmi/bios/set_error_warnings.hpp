#pragma once

#include "bios/report_decision.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <span>

namespace ipmi
{

// Command 0x78: the BIOS reports one memory or PCI warning or error.
//
// Checks a request and decides, in this order: a length other than 10 is
// refused with 0xC7; a record without a valid code (byte 2 = 0) with 0x00;
// memory records (types 1-5) with a DIMM position out of range and PCI
// records (types 8, 9) with an unknown port, like types 0 and 28-255, with
// 0xC9; the other types (6, 7, 10-27) are ignored. A valid memory record
// becomes "[BIOSMsg] DIMM<n>: <decoded text>", a PCI record
// "[BIOSMsg] PCI Slot<n>: PCI Error. ...", at the level of byte 1 (1 Warning,
// 2 Critical, else Informational). Reads only the given bytes; never throws.
ReportDecision decideErrorWarnings(std::span<const uint8_t> request);

// The handler: carries out decideErrorWarnings(); never answers data.
ipmi_ret_t ipmiOEMBIOSSetErrorWarnings(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                       ipmi_request_t request,
                                       ipmi_response_t response,
                                       ipmi_data_len_t dataLength,
                                       ipmi_context_t context);

} // namespace ipmi
