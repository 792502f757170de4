#pragma once

#include "checks.hpp"
#include "frame/settings.hpp"

namespace fuzz
{

// A settings read as a handler may get it: a byte that picks an error reply
// (0), an unreadable reply (1) or properties (else); then, for properties,
// entries until the input ends, each a name (text()), a type byte (0 a
// text(), 1 a boolean byte, else a value of another type) and its value. A
// name given twice keeps its last value.
inline ipmi::SettingsReply settingsReply(Reader& input)
{
    switch (input.byte())
    {
    case 0:
        return ipmi::SettingsFault::errorReply;
    case 1:
        return ipmi::SettingsFault::unreadable;
    default:
        break;
    }
    ipmi::SettingsProperties properties;
    while (!input.empty())
    {
        const std::string name = input.text();
        switch (input.byte())
        {
        case 0:
            properties[name] = input.text();
            break;
        case 1:
            properties[name] = input.byte() != 0;
            break;
        default:
            properties[name] = std::monostate{};
            break;
        }
    }
    return properties;
}

} // namespace fuzz
