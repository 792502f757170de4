#include "frame/dbus.hpp"

namespace ipmi
{

// Constant-initialised, so that no dynamic initialiser can reset it after
// the load-time initialiser has filled it.
constinit bus::Bus dbus;

} // namespace ipmi
