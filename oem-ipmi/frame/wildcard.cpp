/*
 * Answers every OEM command without a handler of its own with 0xC1 and no response data.
 */
#include "frame/wildcard.hpp"

#include "frame/completion_codes.hpp"

namespace ipmi
{

ipmi_ret_t ipmiOEMWildcard(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                           ipmi_response_t, ipmi_data_len_t dataLength,
                           ipmi_context_t)
{
    *dataLength = 0;
    return ccInvalidCommand;
}

} // namespace ipmi
