#pragma once

#include "bus/bus.hpp"
#include "inventory/inventory_decision.hpp"
#include "inventory/inventory_types.hpp"
#include "ipmid/api.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace ipmi
{

// Command 0x7F: the BIOS reports one disk. Request: byte 0 the controller
// (0 SATA, 1 sSATA), byte 1 the model name length M, the model name, byte
// 2 + M the size text length S, the size text; bytes after it are not read.

// Checks a request: 9 bytes or fewer, or length bytes that reach past the
// request (2 + M at or past its end, or 3 + M + S past it), are refused with
// 0xC9 "Parameter out of range". Controller 0 is published on HDD_0, 1 on
// HDD_1; any other is dropped. Never throws.
RecordDecision decideHddInfo(std::span<const uint8_t> request);

// The ObjectMap of one disk object at `path` (relative to the inventory
// root): Item with Present = `present` and PrettyName = `prettyName`;
// Inventory.HarddriveInfo with Port, ModelName and HDDsize: the disk
// decoders' texts of `record`, made valid UTF-8, when present, empty texts
// when absent (then `record` is not read and may be null). `record` of a
// present object is a whole well-formed record (see decideHddInfo).
// Throws only std::bad_alloc.
[[gnu::visibility("default")]] ObjectMap
getHDDObjectMap(const std::string& prettyName, const std::string& path,
                const uint8_t* record, bool present);

// Publishes disk object `index` (0 or 1) as
// "/system/chassis/motherboard/HDD_<index>", PrettyName "HDD_<index>": looks
// the inventory manager up, builds the object with getHDDObjectMap and
// notifies it (progress line "Updating inventory properties for
// HDD_<index>"). A failed Notify is journalled. Returns 0.
// Throws bus::Error when the look-up fails or the call cannot be made.
[[gnu::visibility("default")]] int updateHDD_Inventory(bus::Bus& bus, int index,
                                                       const uint8_t* record,
                                                       bool present);

// The handler: carries out decideHddInfo() on ipmi::dbus; never answers
// data.
ipmi_ret_t ipmiOEMBIOSGetHDDInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                 ipmi_request_t request,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength,
                                 ipmi_context_t context);

} // namespace ipmi
