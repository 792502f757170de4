#pragma once

#include "ipmid/api.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace ipmid
{

// The options of a D-Bus "execute" request; values of types the daemon does
// not read arrive as std::monostate.
using ExecuteOptions =
    std::map<std::string, std::variant<int32_t, std::monostate>>;

// The privilege a D-Bus request runs with: Administrator (the system
// interface) unless the options hold "privilege", the level of the session
// it acts for. Throws std::invalid_argument when "privilege" is not an int32
// or not a level from Callback (1) to OEM (5).
CommandPrivilege sessionPrivilege(const ExecuteOptions& options);

} // namespace ipmid
