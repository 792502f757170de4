#pragma once

#include "bus/bus.hpp"

namespace ipmid
{

constexpr auto hostServiceName = "xyz.openbmc_project.Ipmi.Host";
constexpr auto hostObjectPath = "/xyz/openbmc_project/Ipmi";
constexpr auto hostInterfaceName = "xyz.openbmc_project.Ipmi.Server";

// The D-Bus entry point: method "execute" (netfn y, lun y, cmd y, data ay,
// options a{sv}) at the host object, routed to the providers' handlers, and
// answered as the BMC's daemon answers: one struct (netfn|1 y, lun y, cmd y,
// cc y, data ay), signature "(yyyyay)". A bad "privilege" option is answered
// with org.freedesktop.DBus.Error.InvalidArgs. Who may call it is the D-Bus
// policy's decision: sd-bus asks the bus for no caller's capabilities.
class HostServer
{
  public:
    // Publishes the object; the caller requests the name afterwards. Throws
    // bus::Error when it cannot.
    explicit HostServer(bus::Bus& bus);

  private:
    bus::Slot slot_;
};

} // namespace ipmid
