// Command 0x80. Input: the request as a text() (see checks.hpp), then the
// policy read as settingsReply() takes it.
#include "checks.hpp"
#include "security/get_tpm_status.hpp"
#include "settings_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader input(data, size);
    const std::string requestText = input.text();
    const std::vector<uint8_t> request(requestText.begin(), requestText.end());
    const auto policy = fuzz::settingsReply(input);
    const auto outcome = ipmi::decideTpmStatus(request, policy);

    fuzz::require(!outcome.journalMessage.empty());
    if (request.size() != 1)
    {
        fuzz::require(outcome.completionCode == 0xC7 && !outcome.powerOffEvent);
        return 0;
    }
    const auto* properties = std::get_if<ipmi::SettingsProperties>(&policy);
    const bool* required = nullptr;
    if (properties != nullptr && properties->contains("TPMEnable"))
    {
        required = std::get_if<bool>(&properties->at("TPMEnable"));
    }
    if (required == nullptr)
    {
        // No policy to act on: the host stays on.
        fuzz::require(outcome.completionCode == 0xFF && !outcome.powerOffEvent);
        fuzz::require(outcome.priority == logging::Priority::err);
        return 0;
    }
    const uint8_t state = request[0];
    if (!*required || state == 0)
    {
        fuzz::require(outcome.completionCode == 0x00 && !outcome.powerOffEvent);
        fuzz::require(outcome.priority == logging::Priority::info);
        return 0;
    }
    if (state > 3)
    {
        fuzz::require(outcome.completionCode == 0xC9 && !outcome.powerOffEvent);
        return 0;
    }
    // A TPM that the policy misses: answered 0x00 after the power-off.
    fuzz::require(outcome.completionCode == 0x00 && outcome.powerOffEvent);
    fuzz::require(outcome.powerOffEvent->starts_with("[BIOSMsg] TPM is "));
    fuzz::require(outcome.powerOffEvent->ends_with(". Powering off the host."));
    return 0;
}
