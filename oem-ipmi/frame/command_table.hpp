#pragma once

#include "ipmid/api.hpp"

#include <array>

namespace ipmi
{

// The OEM network function of every command of this provider.
inline constexpr ipmi_netfn_t netFnOem = 0x3A;

struct CommandRow
{
    ipmi_cmd_t command;
    ipmid_callback_t handler;
    CommandPrivilege privilege;
};

// Every OEM command with its handler and the lowest privilege allowed to
// send it, in the order in which they are registered at load time.
extern const std::array<CommandRow, 13> commandTable;

} // namespace ipmi
