/*
 * Starts the host's power-off unit through systemd's manager with one blocking StartUnit call; its
 * job reply is discarded.
 */
#include "frame/host_power.hpp"

#include "frame/dbus.hpp"
#include "oem_config.hpp"

#include <string>

namespace ipmi
{

namespace
{

constexpr auto systemdService = "org.freedesktop.systemd1";
constexpr auto systemdPath = "/org/freedesktop/systemd1";
constexpr auto systemdManager = "org.freedesktop.systemd1.Manager";

} // namespace

void hostForcePowerOff()
{
    auto call = dbus.newMethodCall(systemdService, systemdPath, systemdManager,
                                   "StartUnit");
    // With mode "replace", systemd lets this job replace any conflicting job already queued for
    // the unit.
    call.append(std::string(config::hostPowerOffUnit), std::string("replace"));
    dbus.callNoReply(call);
}

} // namespace ipmi
