/*
 * Maps the D-Bus text of a chassis intrusion action to IntrusionAction by a linear search of a
 * three-entry table. The whole text must match exactly, so a short name, extra characters or a
 * difference in case is not matched and ends in the throw.
 */
#include "security/intrusion_action.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace ipmi
{

IntrusionAction convertActionFromString(const std::string& text)
{
    static constexpr std::array<std::pair<std::string_view, IntrusionAction>, 3>
        actions{{
            {"xyz.openbmc_project.Chassis.Intrusion.Action.Ignore",
             IntrusionAction::ignore},
            {"xyz.openbmc_project.Chassis.Intrusion.Action.PreventBoot",
             IntrusionAction::preventBoot},
            {"xyz.openbmc_project.Chassis.Intrusion.Action.PowerOff",
             IntrusionAction::powerOff},
        }};
    for (const auto& [name, action] : actions)
    {
        if (name == text)
        {
            return action;
        }
    }
    throw std::invalid_argument("Unknown chassis intrusion action '" + text +
                                "'");
}

} // namespace ipmi
