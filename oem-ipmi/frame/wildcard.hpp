#pragma once

#include "ipmid/api.hpp"

namespace ipmi
{

// Catch-all of the OEM network function, registered as command 0xFF: every
// command without a handler of its own gets 0xC1 and no data. Looks at
// nothing else.
ipmi_ret_t ipmiOEMWildcard(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                           ipmi_request_t request, ipmi_response_t response,
                           ipmi_data_len_t dataLength, ipmi_context_t context);

} // namespace ipmi
