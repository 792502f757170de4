#pragma once

#include "bus/bus.hpp"

namespace ipmi
{

// The provider's one bus handle: a reference of its own on the IPMI daemon's
// connection, made when the provider is loaded and released when it is
// unloaded. Empty until then. Every D-Bus call of a handler goes through it,
// synchronously, from the daemon's thread.
extern bus::Bus dbus;

} // namespace ipmi
