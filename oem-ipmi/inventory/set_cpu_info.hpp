#pragma once

#include "frame/reporting.hpp"
#include "inventory/inventory_types.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ipmi
{

// Command 0x7C: the BIOS reports one processor or PCH parameter. Request:
// byte 0 the selector, the value from byte 1 on.

// Checks a request: an empty one or a selector above 6 is refused with 0xC9
// "Parameter out of range"; std::nullopt when it is accepted. Never throws.
std::optional<Rejection> checkCpuInfoRequest(std::span<const uint8_t> request);

// The ObjectMap of the CPU object at `path` (relative to the inventory
// root): Item with Present = true (whatever `present` says), and
// Decorator.CPUInfo with the one property that the selector request[0]
// names, its value the `valueLength` bytes after it:
//   0 Signature, 3 SkuNumber, 4 SkuRevision, 5 PchName, 6 PchStepping: the
//     value's text up to its first zero byte, made valid UTF-8; empty when
//     the value is longer than 24 bytes;
//   1 ProcessorCores: the first value byte, unsigned, in decimal;
//   2 MicrocodeVersion: the 4 value bytes, little-endian, as "0x%08X".
// CPUInfo is left out for selector 1 without a value byte, for selector 2
// with a value that is not 4 bytes long, for any other selector, and when
// `valueLength` is negative (then `request` is not read).
// Throws only std::bad_alloc.
[[gnu::visibility("default")]] ObjectMap
getCPUObjectMap(const std::string& path, const char* request, int valueLength,
                bool present);

// The handler: publishes the request's parameter on
// "/system/chassis/motherboard/cpu0" through ipmi::dbus; never answers data,
// and answers 0x00 whether or not Notify succeeded.
// Throws bus::Error when the look-up fails or the call cannot be made.
ipmi_ret_t ipmiOEMBIOSSetCPUInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                 ipmi_request_t request,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength,
                                 ipmi_context_t context);

} // namespace ipmi
