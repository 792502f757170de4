#pragma once

namespace ipmi
{

// Asks systemd, through ipmi::dbus, to start the hard power-off target of
// host 0 with mode "replace", and returns once systemd has accepted the job
// (it does not wait for the host to be off). Checks nothing and logs nothing.
//
// Throws bus::Error: call() "sd_bus_call noreply" with the D-Bus error when
// systemd refuses the request, the call times out or the bus fails;
// "sd_bus_message_new_method_call" when the call cannot be made.
void hostForcePowerOff();

} // namespace ipmi
