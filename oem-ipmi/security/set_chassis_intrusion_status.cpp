#include "security/set_chassis_intrusion_status.hpp"

#include "frame/completion_codes.hpp"

namespace ipmi
{

// Not served yet: answers "invalid command" with no data.
ipmi_ret_t ipmiOEMBIOSSetChassisIntrusionStatus(ipmi_netfn_t, ipmi_cmd_t,
                                                ipmi_request_t, ipmi_response_t,
                                                ipmi_data_len_t dataLength,
                                                ipmi_context_t)
{
    *dataLength = 0;
    return ccInvalidCommand;
}

} // namespace ipmi
