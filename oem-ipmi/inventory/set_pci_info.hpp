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

// Command 0x7B: the BIOS reports one PCI Express device as a 14-byte record.

// Checks a request: a length other than 14 is refused with 0xC9
// "Parameter out of range". Root port code (byte 8) 1 is published on PCI_1,
// 5 on PCI_0; any other is dropped. Never throws.
RecordDecision decidePciInfo(std::span<const uint8_t> request);

// The ObjectMap of one PCI object at `path` (relative to the inventory
// root): Item with Present = `present` and PrettyName = `prettyName`;
// Inventory.pciinfo with VendorID, DeviceID, SubsystemVID, SubsystemDevID,
// PortNumber, PortSpeed and PortWidth, the PCI decoders' texts of `record`
// when present, empty texts when absent (then `record` is not read and may
// be null). `record` of a present object holds at least 14 bytes.
// Throws only std::bad_alloc.
[[gnu::visibility("default")]] ObjectMap
getPCIObjectMap(const std::string& prettyName, const std::string& path,
                const uint8_t* record, bool present);

// Publishes PCI object `index` (0 or 1) as
// "/system/chassis/motherboard/PCI_<index>", PrettyName "PCI_<index>": looks
// the inventory manager up, builds the object with getPCIObjectMap and
// notifies it (progress line "Updating inventory properties for
// PCI<index>"). A failed Notify is journalled. Returns 0.
// Throws bus::Error when the look-up fails or the call cannot be made.
[[gnu::visibility("default")]] int updatePCI_Inventory(bus::Bus& bus, int index,
                                                       const uint8_t* record,
                                                       bool present);

// The handler: carries out decidePciInfo() on ipmi::dbus; never answers
// data.
ipmi_ret_t ipmiOEMBIOSSetPCIInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                 ipmi_request_t request,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength,
                                 ipmi_context_t context);

} // namespace ipmi
