#pragma once

#include "ipmid/api.hpp"

namespace ipmi
{

// Command 0x7C of the OEM network function.
ipmi_ret_t ipmiOEMBIOSSetCPUInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                 ipmi_request_t request,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength,
                                 ipmi_context_t context);

} // namespace ipmi
