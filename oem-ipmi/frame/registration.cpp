// Load-time entry of the provider: the IPMI daemon dlopen()s the library and
// these initialisers run, registration first, then the bus handle. The daemon
// calls no handler before loading has finished.
#include "commands.hpp"
#include "frame/dbus.hpp"
#include "ipmid/api.hpp"
#include "logging/journal.hpp"

namespace
{

[[gnu::constructor(101)]] void registerOemCommands()
{
    logging::log(logging::Priority::info, "Registering OEM commands");
    for (const auto& row : ipmi::commandTable)
    {
        ipmi_register_callback(ipmi::netFnOem, row.command, nullptr,
                               row.handler, row.privilege);
    }
}

// Dropped again by ipmi::dbus's destructor when the library is unloaded.
[[gnu::constructor(102)]] void takeDaemonBus()
{
    ipmi::dbus = bus::Bus::reference(ipmid_get_sd_bus_connection());
}

} // namespace
