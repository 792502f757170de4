#include "frame/host_power.hpp"

#include "frame/dbus.hpp"

#include <string>

namespace ipmi
{

namespace
{

constexpr auto systemdService = "org.freedesktop.systemd1";
constexpr auto systemdPath = "/org/freedesktop/systemd1";
constexpr auto systemdManager = "org.freedesktop.systemd1.Manager";
// The platform's target that cuts the chassis power of host 0 at once.
constexpr auto hardPowerOffTarget = "obmc-chassis-hard-poweroff@0.target";

} // namespace

void hostForcePowerOff()
{
    auto call = dbus.newMethodCall(systemdService, systemdPath, systemdManager,
                                   "StartUnit");
    call.append(std::string(hardPowerOffTarget), std::string("replace"));
    dbus.callNoReply(call);
}

} // namespace ipmi
