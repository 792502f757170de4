#pragma once

// The provider API of the IPMI daemon: what a provider library calls while it
// is loaded (registration, the daemon's bus connection) and the handler type
// the daemon calls for each request.

#include "bus/bus.hpp"

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <string>

using ipmi_netfn_t = uint8_t;
using ipmi_cmd_t = uint8_t;
using ipmi_ret_t = uint8_t;
using ipmi_request_t = void*;
using ipmi_response_t = void*;
// In: request byte count. Out: response byte count.
using ipmi_data_len_t = size_t*;
using ipmi_context_t = void*;

// Returns the completion code; writes response bytes and their count. The
// response buffer holds 64 KiB. Response bytes go out only with code 0x00;
// an exception leaving the handler is answered 0xFF with no data.
using ipmid_callback_t = ipmi_ret_t (*)(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                        ipmi_request_t request,
                                        ipmi_response_t response,
                                        ipmi_data_len_t dataLength,
                                        ipmi_context_t context);

// IPMI privilege levels, lowest first.
enum CommandPrivilege : uint8_t
{
    PRIVILEGE_CALLBACK = 1,
    PRIVILEGE_USER = 2,
    PRIVILEGE_OPERATOR = 3,
    PRIVILEGE_ADMIN = 4,
    PRIVILEGE_OEM = 5,
};

// Command number that makes a handler the catch-all of its network function.
constexpr ipmi_cmd_t IPMI_CMD_WILDCARD = 0xFF;

// Routes requests of (netfn, cmd) to `handler` for sessions of at least
// `privilege`; IPMI_CMD_WILDCARD makes it the handler of every command of
// netfn that has none of its own. A later registration of the same pair
// replaces the earlier. `context` is passed to every call of the handler.
// Call it while the provider loads; never throws.
void ipmi_register_callback(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                            ipmi_context_t context, ipmid_callback_t handler,
                            CommandPrivilege privilege);

// The daemon's own D-Bus connection, set before any provider loads; it stays
// the daemon's. A provider that keeps it takes a reference of its own.
sd_bus* ipmid_get_sd_bus_connection();

namespace ipmi
{

// The first service (in name order) that the object mapper's GetObject names
// for `path` with `interface`. Throws bus::Error: the mapper's error reply or
// a failed call as the "sd_bus_call" error, and
// xyz.openbmc_project.Common.Error.ResourceNotFound when it names none.
std::string getService(bus::Bus& bus, const std::string& interface,
                       const std::string& path);

} // namespace ipmi
