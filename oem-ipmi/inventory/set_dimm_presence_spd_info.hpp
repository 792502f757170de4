#pragma once

#include "bus/bus.hpp"
#include "decoders/spd.hpp"
#include "frame/reporting.hpp"
#include "inventory/inventory_types.hpp"
#include "ipmid/api.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace ipmi
{

// Command 0x77: the BIOS reports one installed DIMM with its whole SPD
// record. Request: byte 0 and byte 1 the position digits (0 or 1 each,
// DIMM = 2 x byte 0 + byte 1), byte 2 zero, the SPD record from byte 3 on.

// The SPD bytes that the decoders read, zero where the request ends early.
using SpdRecord = std::array<uint8_t, decoders::spdMinRecordSize>;

// An accepted request: publish DIMM `dimm` present with `spd`.
struct DimmReport
{
    int dimm;
    SpdRecord spd;
    bool operator==(const DimmReport&) const = default;
};

// Checks a request: fewer than 3 bytes, a position digit above 1 or a
// byte 2 other than 0 is refused with 0xC9 "Parameter out of range".
// Otherwise copies the SPD bytes of the request (request byte 3 + k is SPD
// byte k) into a zero-filled record; bytes past the record's size are not
// read. Never throws.
std::variant<Rejection, DimmReport>
decideDimmPresence(std::span<const uint8_t> request);

// The ObjectMap of one DIMM at `path` (relative to the inventory root):
//   Item: Present = `present`, PrettyName = `prettyName`;
//   Decorator.Asset: Manufacturer, PartNumber, SerialNumber;
//   Decorator.VendorInformation: CustomField1 (capacity), CustomField2
//   (module type); Decorator.Revision: Version;
//   Decorator.Replaceable: FieldReplaceable = true.
// A present DIMM's texts are the SPD decoders' texts of `spd`, the part
// number made valid UTF-8; an absent DIMM's are empty and `spd` is not read
// (it may be null). `spd` of a present DIMM holds at least
// decoders::spdMinRecordSize bytes. Throws only std::bad_alloc.
[[gnu::visibility("default")]] ObjectMap
getObjectMap(const std::string& prettyName, const std::string& path,
             const uint8_t* spd, bool present);

// Publishes DIMM `dimm` (0 to 3) as "/system/chassis/motherboard/dimm<n>",
// PrettyName "DIMM_<n>": looks the inventory manager up, builds the object
// with getObjectMap and notifies it (progress line
// "Updating inventory properties for DIMM<n>"). Returns 0, or -1 when the
// Notify call failed (journalled). `spd` as for getObjectMap.
// Throws bus::Error when the look-up fails or the call cannot be made.
[[gnu::visibility("default")]] int
updateInventory(bus::Bus& bus, int dimm, const uint8_t* spd, bool present);

// The handler: carries out decideDimmPresence() on ipmi::dbus; never answers
// data, and answers 0x00 whether or not Notify succeeded.
ipmi_ret_t ipmiOEMBIOSSetDIMMPresenceSPDInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                             ipmi_request_t request,
                                             ipmi_response_t response,
                                             ipmi_data_len_t dataLength,
                                             ipmi_context_t context);

} // namespace ipmi
