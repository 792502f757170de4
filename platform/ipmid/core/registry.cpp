/*
 * Keeps handler registrations in an ordered map keyed by (netfn, cmd); add overwrites an existing
 * entry, and find tries the exact command before falling back to the netfn's wildcard entry.
 */
#include "core/registry.hpp"

namespace ipmid
{

void Registry::add(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                   Registration registration)
{
    entries_.insert_or_assign({netfn, cmd}, registration);
}

const Registration* Registry::find(ipmi_netfn_t netfn, ipmi_cmd_t cmd) const
{
    if (auto exact = entries_.find({netfn, cmd}); exact != entries_.end())
    {
        return &exact->second;
    }
    if (auto wildcard = entries_.find({netfn, IPMI_CMD_WILDCARD});
        wildcard != entries_.end())
    {
        return &wildcard->second;
    }
    return nullptr;
}

} // namespace ipmid
