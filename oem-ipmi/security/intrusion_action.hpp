#pragma once

#include <string>

namespace ipmi
{

// What the BMC's policy does about a chassis intrusion, numbered as the
// chassis intrusion interface's Action enumeration.
enum class IntrusionAction
{
    ignore = 0,
    // Keeping the host from booting is the BIOS's part.
    preventBoot = 1,
    powerOff = 2,
};

// The action of its D-Bus form: "xyz.openbmc_project.Chassis.Intrusion.
// Action.Ignore", "...PreventBoot" or "...PowerOff". Throws
// std::invalid_argument for any other text.
IntrusionAction convertActionFromString(const std::string& text);

} // namespace ipmi
