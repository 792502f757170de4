#pragma once

#include "checks.hpp"
#include "dbus_text.hpp"
#include "inventory/inventory_types.hpp"

#include <string>

namespace fuzz
{

// require()s that `objects` is the one object at `path`, present, and that
// each of its texts can go into a D-Bus string. Returns its interfaces.
inline const ipmi::InterfaceMap& checkedObject(const ipmi::ObjectMap& objects,
                                               const std::string& path)
{
    require(objects.size() == 1 && objects.begin()->first.str == path);
    const auto& interfaces = objects.begin()->second;
    const auto item = interfaces.find("xyz.openbmc_project.Inventory.Item");
    require(item != interfaces.end() && item->second.contains("Present"));
    require(item->second.at("Present") == ipmi::PropertyValue(true));
    for (const auto& [interface, properties] : interfaces)
    {
        for (const auto& [name, value] : properties)
        {
            const auto* text = std::get_if<std::string>(&value);
            require(text == nullptr || isDBusText(*text));
        }
    }
    return interfaces;
}

} // namespace fuzz
