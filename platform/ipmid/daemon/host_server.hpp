#pragma once

#include "bus/server.hpp"

namespace ipmid
{

constexpr auto hostServiceName = "xyz.openbmc_project.Ipmi.Host";
constexpr auto hostObjectPath = "/xyz/openbmc_project/Ipmi";
constexpr auto hostInterfaceName = "xyz.openbmc_project.Ipmi.Server";

// The D-Bus entry point: method "execute" (netfn y, lun y, cmd y, data ay,
// options a{sv}) at the host object, routed to the providers' handlers, and
// answered as the BMC's daemon answers: one struct (netfn|1 y, lun y, cmd y,
// cc y, data ay), signature "(yyyyay)". A bad "privilege" option is answered
// with org.freedesktop.DBus.Error.InvalidArgs.
class HostServer
{
  public:
    // Publishes the object; the caller requests the name afterwards.
    explicit HostServer(bus::Bus& bus);

  private:
    bus::Interface interface_;
};

} // namespace ipmid
