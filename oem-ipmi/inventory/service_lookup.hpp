#pragma once

#include "bus/bus.hpp"

#include <string>

namespace ipmi::mapper
{

// The service that implements `interface` at `path`: the first (in name
// order) of the services that the object mapper's GetObject names, asked
// through `bus` afresh on every call.
//
// Throws bus::Error: the mapper's error reply or a failed call as the
// "sd_bus_call" error; an empty answer as an error named
// "xyz.openbmc_project.Common.Error.ResourceNotFound".
// The provider's own, not exported: the IPMI daemon's library is not needed.
[[gnu::visibility("hidden")]] std::string
getService(bus::Bus& bus, const std::string& interface,
           const std::string& path);

} // namespace ipmi::mapper
