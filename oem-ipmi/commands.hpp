#pragma once

#include "frame/command_row.hpp"

#include <array>

namespace ipmi
{

// Every OEM command of the provider, in the order in which they are
// registered at load time. The one place that knows every command.
extern const std::array<CommandRow, 13> commandTable;

} // namespace ipmi
