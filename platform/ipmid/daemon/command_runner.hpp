#pragma once

#include "core/router.hpp"

namespace ipmid
{

// Both entry points route requests through this: the providers' handler for
// the command, with a handler's failure reported (answered 0xFF).
Outcome runCommand(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                   std::span<const uint8_t> request,
                   CommandPrivilege privilege);

} // namespace ipmid
