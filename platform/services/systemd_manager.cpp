#include "systemd_manager.hpp"

#include "names.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace standin
{

namespace
{

bool isJobMode(const std::string& mode)
{
    // Any other string, including an empty one, is refused as a job mode.
    static constexpr std::array<std::string_view, 8> modes{
        "replace",
        "fail",
        "isolate",
        "ignore-dependencies",
        "ignore-requirements",
        "flush",
        "replace-irreversibly",
        "triggering"};
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

} // namespace

SystemdManager::SystemdManager(bus::Bus& bus, ObjectStore& store,
                               std::vector<std::string> units)
    : store_(store), units_(std::move(units)),
      manager_(bus, path::systemd, interface::systemdManager)
{
    manager_.addMethod(
        "StartUnit",
        std::function<bus::ObjectPath(std::string, std::string)>(
            [this](const std::string& unit, const std::string& mode)
            { return startUnit(unit, mode); }),
        {"name", "mode"}, {"job"});
    manager_.publish();
}

void SystemdManager::reset()
{
    nextJob_ = 1;
}

bus::ObjectPath SystemdManager::startUnit(const std::string& unit,
                                          const std::string& mode)
{
    // The unit is checked before the mode, so an unknown unit with a bad mode reports NoSuchUnit.
    if (std::find(units_.begin(), units_.end(), unit) == units_.end())
    {
        throw bus::Error::reply(error::noSuchUnit,
                                "Unit " + unit + " not found.");
    }
    if (!isJobMode(mode))
    {
        throw bus::Error::reply(error::invalidArgs,
                                "Job mode " + mode + " invalid");
    }
    if (unit == hardPowerOffTarget)
    {
        // setProperty adds the property when the chassis object lacks it and announces the change.
        store_.setProperty(path::chassis, interface::chassis, chassisPowerState,
                           std::string(chassisPowerOff));
    }
    // Post-increment: the first successful start after construction or reset gets number 1, the
    // next 2; refused calls use no number.
    return bus::ObjectPath{path::systemdJobs + std::to_string(nextJob_++)};
}

} // namespace standin
