#include "frame/dbus.hpp"

namespace ipmi
{

bus::Bus dbus;

} // namespace ipmi
