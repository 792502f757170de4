#pragma once

#include "ipmid/api.hpp"

namespace ipmi
{

// The OEM network function of every command of this provider.
inline constexpr ipmi_netfn_t netFnOem = 0x3A;

// One command to register: its number, its handler and the lowest privilege
// allowed to send it.
struct CommandRow
{
    ipmi_cmd_t command;
    ipmid_callback_t handler;
    CommandPrivilege privilege;
};

} // namespace ipmi
