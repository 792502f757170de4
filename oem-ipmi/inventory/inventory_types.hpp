#pragma once

#include "bus/types.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace ipmi
{

// One property value as the inventory manager's Notify takes it: on D-Bus a
// variant of the alternative held (b, y, n, q, i, u, x, t, d, s). The
// inventory code stores only bool and string values.
using PropertyValue =
    std::variant<bool, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t,
                 uint64_t, double, std::string>;

// The maps are ordered by key in byte order (std::string compares as
// unsigned char), and so are their entries in a Notify message.
using PropertyMap = std::map<std::string, PropertyValue>;
using InterfaceMap = std::map<std::string, PropertyMap>;
// Keyed by the object's path relative to "/xyz/openbmc_project/inventory";
// a{oa{sa{sv}}} on D-Bus.
using ObjectMap = std::map<bus::ObjectPath, InterfaceMap>;

} // namespace ipmi
