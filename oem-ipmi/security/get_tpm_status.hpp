#pragma once

#include "frame/settings.hpp"
#include "ipmid/api.hpp"
#include "logging/journal.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ipmi
{

// Command 0x80: the BIOS reports the state of the host's TPM. When the TPM
// policy setting "TPMEnable" requires a TPM, a TPM that is not present,
// disabled or hidden forces the host off.

// What the handler does about one report, once the policy has been read:
// one journal message, and for a TPM that the policy misses, a Warning
// event-log entry followed by the host's power-off.
struct TpmOutcome
{
    ipmi_ret_t completionCode;
    logging::Priority priority;
    std::string journalMessage;
    // The entry written before the host is forced off; none: it stays on.
    std::optional<std::string> powerOffEvent;

    bool operator==(const TpmOutcome&) const = default;
};

// Decides, checking in this order: a request length other than 1 (0xC7);
// the policy read's error reply, then an unreadable reply or a "TPMEnable"
// that is missing or no boolean (0xFF); "TPMEnable" false ignores the report
// whatever its byte (0x00); byte 0 = 0 is a functional TPM (0x00), 1 to 3 a
// TPM not present, disabled or hidden (0x00 after the power-off), any other
// value is refused (0xC9). Never throws.
TpmOutcome decideTpmStatus(std::span<const uint8_t> request,
                           const SettingsReply& policy);

// The handler: reads the policy first, before looking at the request, then
// carries out decideTpmStatus(); never answers data. The policy read's
// failures without any answer (see readSettings) and a refused power-off
// leave it as bus::Error.
ipmi_ret_t ipmiOEMBIOSGetTPMStatus(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                   ipmi_request_t request,
                                   ipmi_response_t response,
                                   ipmi_data_len_t dataLength,
                                   ipmi_context_t context);

} // namespace ipmi
