#pragma once

#include "bus/server.hpp"
#include "object_store.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace standin
{

// systemd's manager: "StartUnit" (ss) -> o on
// "org.freedesktop.systemd1.Manager" at "/org/freedesktop/systemd1" answers
// "/org/freedesktop/systemd1/job/<n>" (n from 1) for a known unit. An unknown
// unit gets org.freedesktop.systemd1.NoSuchUnit, an unknown job mode
// org.freedesktop.DBus.Error.InvalidArgs. Starting
// "obmc-chassis-hard-poweroff@0.target" turns the chassis state object's
// "CurrentPowerState" to "xyz.openbmc_project.State.Chassis.PowerState.Off".
class SystemdManager
{
  public:
    SystemdManager(bus::Bus& bus, ObjectStore& store,
                   std::vector<std::string> units);

    // Job numbers start from 1 again.
    void reset();

  private:
    bus::ObjectPath startUnit(const std::string& unit, const std::string& mode);

    ObjectStore& store_;
    std::vector<std::string> units_;
    uint32_t nextJob_ = 1;
    bus::Interface manager_;
};

} // namespace standin
