#pragma once

#include "checks.hpp"
#include "inventory/inventory_types.hpp"

#include <string>
#include <string_view>

namespace fuzz
{

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) without zero bytes: what a D-Bus string must be.
inline bool isDBusText(std::string_view text)
{
    size_t at = 0;
    while (at < text.size())
    {
        const auto lead = static_cast<uint8_t>(text[at]);
        if (lead == 0)
        {
            return false;
        }
        if (lead < 0x80)
        {
            ++at;
            continue;
        }
        size_t length = 0;
        uint8_t low = 0x80;  // of the second byte
        uint8_t high = 0xBF; // of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        }
        else
        {
            return false;
        }
        if (text.size() - at < length)
        {
            return false;
        }
        for (size_t k = 1; k < length; ++k)
        {
            const auto byte = static_cast<uint8_t>(text[at + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
            {
                return false;
            }
        }
        at += length;
    }
    return true;
}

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
