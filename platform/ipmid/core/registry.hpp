#pragma once

#include "ipmid/api.hpp"

#include <cstdint>
#include <map>
#include <utility>

namespace ipmid
{

// What a provider registered for one (netfn, cmd).
struct Registration
{
    ipmid_callback_t handler = nullptr;
    ipmi_context_t context = nullptr;
    CommandPrivilege privilege = PRIVILEGE_ADMIN;
};

// The command table that providers fill while they load.
class Registry
{
  public:
    // Stores `registration` for (netfn, cmd), replacing an earlier one.
    void add(ipmi_netfn_t netfn, ipmi_cmd_t cmd, Registration registration);

    // The registration of (netfn, cmd), else the wildcard of netfn, else
    // null. The pointer stays valid until the next add().
    const Registration* find(ipmi_netfn_t netfn, ipmi_cmd_t cmd) const;

  private:
    std::map<std::pair<ipmi_netfn_t, ipmi_cmd_t>, Registration> entries_;
};

} // namespace ipmid
