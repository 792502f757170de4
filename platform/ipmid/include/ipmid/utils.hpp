#pragma once

// The daemon library's service look-up. Only the stand-in and its test
// provider use it: a shipped provider makes the object mapper call itself.

#include "bus/bus.hpp"

#include <string>

namespace ipmi
{

// The first service (in name order) that the object mapper's GetObject names
// for `path` with `interface`. Throws bus::Error: the mapper's error reply or
// a failed call as the "sd_bus_call" error, and
// xyz.openbmc_project.Common.Error.ResourceNotFound when it names none.
std::string getService(bus::Bus& bus, const std::string& interface,
                       const std::string& path);

} // namespace ipmi
