// Command 0x7E. Input: the intrusion settings read as settingsReply() (see
// settings_reply.hpp) takes it; the request is not looked at.
#include "intrusion_settings_checks.hpp"
#include "security/get_chassis_intrusion_clear_req_action.hpp"
#include "settings_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader input(data, size);
    const auto settings =
        fuzz::checkedIntrusionSettings(fuzz::settingsReply(input));
    if (!settings)
    {
        return 0;
    }
    const auto answer = ipmi::clearReqActionResponse(*settings);
    fuzz::require(answer[0] == (settings->clearRequest ? 1 : 0));
    fuzz::require(answer[1] <= 2 &&
                  answer[1] == static_cast<uint8_t>(settings->action));
    return 0;
}
