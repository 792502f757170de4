/*
 * Answers the BIOS with the chassis intrusion clear request and action, and when a clear request
 * is pending, first resets the intrusion status to Normal and clears the request.
 */
#include "security/get_chassis_intrusion_clear_req_action.hpp"

#include "frame/completion_codes.hpp"
#include "logging/journal.hpp"

#include <cstring>

namespace ipmi
{

std::array<uint8_t, 2> clearReqActionResponse(const IntrusionSettings& read)
{
    // Byte 0 is 1 or 0 for the clear request, and byte 1 is the action cast to a byte.
    return {static_cast<uint8_t>(read.clearRequest ? 1 : 0),
            static_cast<uint8_t>(read.action)};
}

ipmi_ret_t ipmiOEMBIOSGetChassisIntrusionClearReqAction(
    ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t, ipmi_response_t response,
    ipmi_data_len_t dataLength, ipmi_context_t)
{
    *dataLength = 0;
    // 1. GetAll of the intrusion settings.
    IntrusionSettings settings{};
    if (getClearReqAction(settings.clearRequest, settings.action) != 0)
    {
        return ccOperationFailed;
    }
    // The answer reports the request as it was read, so a pending request answers 1 even though it
    // has just been reset here.
    if (settings.clearRequest)
    {
        // 2. Set of "Status", 3. Set of "ClearRequest".
        if (setIntrusionStatus("Normal") != 0 ||
            setIntrusionClearReq(false) != 0)
        {
            // A failed write stops before the journal line and answers with no data.
            return ccOperationFailed;
        }
        logging::log(logging::Priority::info,
                     "ipmiOEMBIOSGetChassisIntrusionClearReqAction: Set "
                     "Intrusion Stat to Normal and reset Clear Request");
    }
    const auto answer = clearReqActionResponse(settings);
    std::memcpy(response, answer.data(), answer.size());
    *dataLength = answer.size();
    return ccSuccess;
}

} // namespace ipmi
