#pragma once

// Clients of the stand-in settings service and of the platform state that
// the security and Wi-Fi handlers change, for their integration tests. They
// use busctl, as an administrator would on a BMC.

#include "sandbox_clients.hpp"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace oem_sandbox
{

constexpr auto tpmPolicyPath = "/xyz/openbmc_project/control/host0/TPMEnable";
constexpr auto tpmPolicyInterface = "xyz.openbmc_project.Control.TPM.Policy";
constexpr auto intrusionPath = "/xyz/openbmc_project/Chassis/Intrusion";
constexpr auto intrusionInterface = "xyz.openbmc_project.Chassis.Intrusion";
constexpr auto wifiConfPath =
    "/xyz/openbmc_project/control/network/hostwificonf";
constexpr auto wifiConfInterface = "xyz.openbmc_project.Network.WifiConf";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";

constexpr auto ignoreAction =
    "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore";
constexpr auto preventBootAction =
    "xyz.openbmc_project.Chassis.Intrusion.Action.PreventBoot";
constexpr auto powerOffAction =
    "xyz.openbmc_project.Chassis.Intrusion.Action.PowerOff";

constexpr auto chassisOn = "xyz.openbmc_project.State.Chassis.PowerState.On";
constexpr auto chassisOff = "xyz.openbmc_project.State.Chassis.PowerState.Off";

// Replaces or adds a settings property through the stand-in's test control,
// with any type: `type` is its D-Bus signature, `value` its busctl text.
void setSetting(const std::string& path, const std::string& interface,
                const std::string& property, const std::string& type,
                const std::string& value);

// Removes a settings property through the stand-in's test control.
void removeSetting(const std::string& path, const std::string& interface,
                   const std::string& property);

// Types a settings property as an enumeration of `values` through the
// stand-in's test control, until its reset: a Set of any other string is
// refused as the BMC's typed settings service refuses it.
void injectEnumeration(const std::string& interface,
                       const std::string& property,
                       const std::vector<std::string>& values);

// The value of a settings property (busctl get-property), as JSON.
nlohmann::json setting(const std::string& path, const std::string& interface,
                       const std::string& property);

// Sets a property as any client of the settings service would (busctl
// set-property).
void writeSetting(const std::string& path, const std::string& interface,
                  const std::string& property, const std::string& type,
                  const std::string& value);

// The next `count` calls of the method wait `delay` first; the whole
// stand-in process waits with them.
void injectDelay(const std::string& interface, const std::string& member,
                 std::chrono::milliseconds delay, uint32_t count);

// The calls that the stand-ins received, from the `first`-th on (0: all
// since their reset), in order. Reads of properties (busctl get-property)
// are calls too.
std::vector<ReceivedCall> callsFrom(size_t first);

// The members of `calls`, in order.
std::vector<std::string> membersOf(const std::vector<ReceivedCall>& calls);

// The parsed arguments of those of `calls` that are of `member`.
std::vector<nlohmann::json> argumentsOf(const std::vector<ReceivedCall>& calls,
                                        const std::string& member);

// The stand-in chassis's CurrentPowerState.
std::string chassisPowerState();

} // namespace oem_sandbox
