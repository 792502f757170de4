#pragma once

// The provider API of the BMC's IPMI daemon, declared as the daemon declares
// it (C++ linkage, the same types), so that a provider built against this
// header links against the daemon's executable unchanged. The daemon defines
// both functions in its executable and exports them; a provider leaves them
// undefined and the dynamic loader binds them when the daemon dlopen()s it.

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>

// IPMI privilege levels, lowest first. A plain enum, int-sized, as the
// daemon's: its size is part of ipmi_register_callback's calling convention.
enum CommandPrivilege
{
    PRIVILEGE_CALLBACK = 0x01,
    PRIVILEGE_USER,
    PRIVILEGE_OPERATOR,
    PRIVILEGE_ADMIN,
    PRIVILEGE_OEM,
};

using ipmi_netfn_t = unsigned char;
using ipmi_cmd_t = unsigned char;
using ipmi_ret_t = unsigned char;
// The request bytes; null when the request has none.
using ipmi_request_t = void*;
using ipmi_response_t = void*;
// In: request byte count. Out: response byte count.
using ipmi_data_len_t = std::size_t*;
using ipmi_context_t = void*;
using ipmi_cmd_privilege_t = CommandPrivilege;

// Returns the completion code; writes response bytes and their count. The
// response buffer holds 64 KiB. The daemon sends the completion code and
// *data_len response bytes whatever the code, so a handler answering an
// error sets *data_len to 0; an exception leaving the handler is answered
// 0xFF with no data.
using ipmid_callback_t = ipmi_ret_t (*)(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                        ipmi_request_t request,
                                        ipmi_response_t response,
                                        ipmi_data_len_t dataLength,
                                        ipmi_context_t context);

// Command number that makes a handler the catch-all of its network function.
constexpr ipmi_cmd_t IPMI_CMD_WILDCARD = 0xFF;

// Routes requests of (netfn, cmd) to `handler` for sessions of at least
// `privilege`; IPMI_CMD_WILDCARD makes it the handler of every command of
// netfn that has none of its own. A later registration of the same pair
// replaces the earlier. `context` is passed to every call of the handler.
// Call it while the provider loads; never throws.
void ipmi_register_callback(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                            ipmi_context_t context, ipmid_callback_t handler,
                            ipmi_cmd_privilege_t privilege);

// The daemon's own D-Bus connection, opened before any provider loads; it
// stays the daemon's. A provider that keeps it takes a reference of its own.
sd_bus* ipmid_get_sd_bus_connection();
