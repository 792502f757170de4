// Command 0x79. Input: the request's byte 0, then the intrusion settings read
// as settingsReply() (see settings_reply.hpp) takes it.
#include "intrusion_settings_checks.hpp"
#include "security/set_chassis_intrusion_status.hpp"
#include "settings_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader input(data, size);
    const uint8_t state = input.byte();
    const auto settings =
        fuzz::checkedIntrusionSettings(fuzz::settingsReply(input));
    if (!settings)
    {
        return 0;
    }
    const auto reaction = ipmi::decideIntrusionReport(state, *settings);
    // Only a reported intrusion with no clear pending is acted on.
    fuzz::require(reaction.has_value() ==
                  (state == 1 && !settings->clearRequest));
    if (reaction)
    {
        fuzz::require(reaction->event.starts_with(
            "[BIOSMsg] Chassis Intrusion Detected. "));
        fuzz::require(reaction->powerOff ==
                      (settings->action == ipmi::IntrusionAction::powerOff));
    }
    return 0;
}
