#pragma once

#include "checks.hpp"
#include "security/intrusion_settings.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace fuzz
{

// The intrusion settings of a read, as interpretIntrusionSettings() gives
// them, after require()ing that they are the values read: none for a read
// that the handlers answer with 0xFF, and none for an unknown "Action" text,
// which throws std::invalid_argument out of the handlers as documented.
inline std::optional<ipmi::IntrusionSettings>
checkedIntrusionSettings(const ipmi::SettingsReply& reply)
{
    const auto* properties = std::get_if<ipmi::SettingsProperties>(&reply);
    const ipmi::SettingValue* clearRequest = nullptr;
    const ipmi::SettingValue* action = nullptr;
    if (properties != nullptr && properties->contains("ClearRequest") &&
        properties->contains("Action"))
    {
        clearRequest = &properties->at("ClearRequest");
        action = &properties->at("Action");
    }
    const bool readable = clearRequest != nullptr &&
                          std::holds_alternative<bool>(*clearRequest) &&
                          std::holds_alternative<std::string>(*action);

    constexpr std::array<const char*, 3> actions{
        "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore",
        "xyz.openbmc_project.Chassis.Intrusion.Action.PreventBoot",
        "xyz.openbmc_project.Chassis.Intrusion.Action.PowerOff",
    };
    std::optional<size_t> known;
    if (readable)
    {
        for (size_t i = 0; i < actions.size(); ++i)
        {
            if (std::get<std::string>(*action) == actions[i])
            {
                known = i;
            }
        }
    }

    std::variant<ipmi::IntrusionSettings, ipmi::SettingsFailure> read;
    try
    {
        read = ipmi::interpretIntrusionSettings(reply);
    }
    catch (const std::invalid_argument&)
    {
        require(readable && !known);
        return std::nullopt;
    }
    if (const auto* failure = std::get_if<ipmi::SettingsFailure>(&read))
    {
        require(!readable);
        require(failure->message ==
                (ipmi::isErrorReply(reply)
                     ? "GetAll method call error at Intrusion Status"
                     : "Error while reading Intrusion properties"));
        return std::nullopt;
    }
    const auto& settings = std::get<ipmi::IntrusionSettings>(read);
    require(readable && known);
    require(settings.clearRequest == std::get<bool>(*clearRequest));
    require(static_cast<size_t>(settings.action) == *known);
    return settings;
}

} // namespace fuzz
