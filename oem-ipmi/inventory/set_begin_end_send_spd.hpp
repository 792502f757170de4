#pragma once

#include "frame/reporting.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <span>
#include <variant>

namespace ipmi
{

// Command 0x76: the BIOS begins (byte 0 = 0) or ends (any other byte 0) the
// transfer of its inventory. Bytes after the first are not read.

enum class TransferStep
{
    begin,
    end,
};

// Checks a request: an empty one is refused with 0xC9 "Parameter out of
// range". Never throws.
std::variant<Rejection, TransferStep>
decideBeginEndSendSpd(std::span<const uint8_t> request);

// The handler: a begin publishes DIMMs 0-3, PCI objects 0-1 and disks 0-1
// absent through ipmi::dbus, one look-up and one Notify each, in that order;
// an end makes no call. Never answers data; answers 0x00 whether or not the
// Notify calls succeeded.
// Throws bus::Error when a look-up fails or a call cannot be made; the
// objects after it stay as they were.
ipmi_ret_t ipmiOEMBIOSSetBeginEndSendSPD(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                         ipmi_request_t request,
                                         ipmi_response_t response,
                                         ipmi_data_len_t dataLength,
                                         ipmi_context_t context);

} // namespace ipmi
