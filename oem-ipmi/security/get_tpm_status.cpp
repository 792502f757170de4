/*
 * Handles the BIOS's TPM status report. The handler reads the TPM policy over D-Bus and passes the
 * request bytes and the reply to decideTpmStatus(). That decision only picks a completion code, a
 * journal priority and message, and an optional event text, so it can be tested without a bus. The
 * handler always writes the journal message. Only when an event text is present does it commit the
 * Warning entry and then force the host off, so the log entry comes before the power-off.
 */
#include "security/get_tpm_status.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "frame/host_power.hpp"
#include "frame/request.hpp"
#include "logging/event_log.hpp"

#include <array>

namespace ipmi
{

namespace
{

// The settings object and interface whose GetAll reply decideTpmStatus() searches for the boolean
// TPMEnable.
constexpr auto policyPath = "/xyz/openbmc_project/control/host0/TPMEnable";
constexpr auto policyInterface = "xyz.openbmc_project.Control.TPM.Policy";

using logging::Priority;

// Every refusal is logged at ERR with no event, so a refused report can never power the host off,
// whatever completion code is given.
TpmOutcome refused(ipmi_ret_t completionCode, std::string message)
{
    return {completionCode, Priority::err, std::move(message), std::nullopt};
}

// The TPM states 1 to 3, which force the host off when the policy holds.
struct MissingTpm
{
    const char* journalMessage;
    const char* event;
};

// Indexed by the reported byte minus one, so byte 2 picks the disabled-TPM row; its size of 3 is
// also the upper bound checked in decideTpmStatus().
constexpr std::array<MissingTpm, 3> missingTpms{{
    {"ipmiOEMBIOSGetTPMStatus: TPM is not present Powering off the host.",
     "[BIOSMsg] TPM is not present. Powering off the host."},
    {"ipmiOEMBIOSGetTPMStatus: TPM is disabled Powering off the host.",
     "[BIOSMsg] TPM is disabled. Powering off the host."},
    {"ipmiOEMBIOSGetTPMStatus: TPM is hidden Powering off the host.",
     "[BIOSMsg] TPM is hidden. Powering off the host."},
}};

// "TPMEnable" of a readable policy, if it holds a boolean.
std::optional<bool> tpmRequired(const SettingsReply& policy)
{
    // A reply that is not a property map gives none here, which the caller answers with 0xFF.
    const auto* properties = std::get_if<SettingsProperties>(&policy);
    if (properties == nullptr)
    {
        return std::nullopt;
    }
    const auto found = properties->find("TPMEnable");
    if (found == properties->end())
    {
        return std::nullopt;
    }
    // A TPMEnable of any other variant type counts as unreadable, not as false.
    const auto* value = std::get_if<bool>(&found->second);
    return value ? std::optional(*value) : std::nullopt;
}

} // namespace

TpmOutcome decideTpmStatus(std::span<const uint8_t> request,
                           const SettingsReply& policy)
{
    if (request.size() != 1)
    {
        return refused(ccReqDataLenInvalid,
                       "ipmiOEMBIOSGetTPMStatus: Invalid Data Length");
    }
    if (isErrorReply(policy))
    {
        return refused(ccOperationFailed,
                       "GetAll method call error at TPM Setting");
    }
    const auto required = tpmRequired(policy);
    if (!required)
    {
        return refused(ccOperationFailed,
                       "Error while reading TPM Settings properties");
    }
    // With the policy off, even a byte such as 0x07 that would otherwise be refused is accepted
    // with 0x00.
    if (!*required)
    {
        return {ccSuccess, Priority::info, "Ignoring TPM Status", std::nullopt};
    }
    const uint8_t state = request[0];
    if (state == 0)
    {
        return {ccSuccess, Priority::info,
                "ipmiOEMBIOSGetTPMStatus: TPM is Functional", std::nullopt};
    }
    // State is at least 1 here, so after this check state - 1 lies in 0 to 2; byte 4 is refused
    // with 0xC9.
    if (state > missingTpms.size())
    {
        return refused(ccParmOutOfRange,
                       "ipmiOEMBIOSGetTPMStatus: Parameter out of range");
    }
    const auto& missing = missingTpms[state - 1];
    return {ccSuccess, Priority::err, missing.journalMessage, missing.event};
}

ipmi_ret_t ipmiOEMBIOSGetTPMStatus(ipmi_netfn_t, ipmi_cmd_t,
                                   ipmi_request_t request, ipmi_response_t,
                                   ipmi_data_len_t dataLength, ipmi_context_t)
{
    // The length is cleared before deciding, so every path, refusals included, answers no data.
    const auto bytes = requestBytes(request, *dataLength);
    *dataLength = 0;
    // 1. GetAll of the policy, whatever the request holds.
    const auto outcome =
        decideTpmStatus(bytes, readSettings(policyPath, policyInterface));
    logging::log(outcome.priority, outcome.journalMessage);
    if (outcome.powerOffEvent)
    {
        // 2. Create of the event-log entry, 3. StartUnit of the power-off.
        logging::commitEvent(dbus, *outcome.powerOffEvent,
                             logging::EventLevel::warning);
        // Runs after the event is committed; if it throws, the completion code below is never
        // returned.
        hostForcePowerOff();
    }
    return outcome.completionCode;
}

} // namespace ipmi
