#pragma once

#include <cstddef>
#include <cstdint>

// Decoders of a memory module's Serial Presence Detect (SPD) record, as the
// host firmware sends it: JEDEC layout, byte 2 naming the device type (0x0B
// DDR3, 0x0C DDR4, 0x0D AEP). Each writes one NUL-terminated text, whole and
// terminated on every path, into the caller's buffer.
//
// Common contract of the oem_dimm_spd_ functions:
// - `spd` points to at least decoders::spdMinRecordSize readable bytes, which
//   are only read; `out` points to at least decoders::spdTextSize writable
//   bytes, or at least the size given at the function.
// - Whatever the bytes hold, a text comes out: fields that cannot be decoded
//   give fixed fallback texts. Texts are the record's bytes as they are (the
//   part number is not cleaned of bytes that are not text).
// - They throw nothing, keep no state, allocate nothing and write nothing but
//   the text and its terminator, so any thread may call them.
// Exported with default visibility so that any code loaded into the provider's
// process can call them.

namespace decoders
{

// The decoders read bytes 0 to 181 of a record.
inline constexpr std::size_t spdMinRecordSize = 182;

// Holds any text of any oem_dimm_spd_ function, terminator included (the
// longest, 92 characters, is a DDR4 nominal voltage).
inline constexpr std::size_t spdTextSize = 93;

// Holds any text of the six decoders that describe a module in the inventory
// (manufacturer, part number, serial number, capacity, type, revision),
// terminator included; the longest is "Unknown memory capacity".
inline constexpr std::size_t spdInventoryTextSize = 24;

} // namespace decoders

// Manufacturer from the JEP106 code of bytes 117 (continuation count, parity
// bit ignored) and 118: a name such as "Micron" for a known maker, else
// "Manufacturer: XXXXh" with the key (continuation count in the low byte,
// identification byte in the high byte) in four upper-case hexadecimal
// digits. At most 19 characters. Reads byte 2 not at all.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_manufacturer_name(const uint8_t* spd, char* out);

// Part number: bytes 128 to 145 (DDR3) or 128 to 147 (DDR4, AEP), ending at
// a zero byte, trimmed of white space at both ends as trim_string does.
// At most 20 characters; "DIMM not supported" for another device type.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_part_number(const uint8_t* spd, char* out);

// Serial number: bytes 122 to 125 as eight upper-case hexadecimal digits,
// byte 122 first. Reads byte 2 not at all.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_serial_number(const uint8_t* spd, char* out);

// Capacity "N GB" computed from die density, bus and device widths and rank
// count (DDR3, DDR4) or from the capacity code (AEP, 64-bit modules only);
// "Unknown memory capacity" when a field it reads is invalid, "DIMM not
// supported" for another device type. At most 23 characters.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_memory_capacity(const uint8_t* spd, char* out);

// Module type from byte 3 followed by the device type label, for example
// "RDIMM (DDR4)"; "Undefined", "Reserved" and "Not specified" stand without
// label; "DIMM not supported" for another device type. At most 19
// characters.
[[gnu::visibility("default")]] void oem_dimm_spd_get_type(const uint8_t* spd,
                                                          char* out);

// SPD revision from byte 1 as "major.minor" in decimal (0x2A gives "2.10"),
// or "Undefined" for 0xFF. Reads byte 2 not at all. At most 9 characters.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_revision(const uint8_t* spd, char* out);

// Supported nominal voltages, for example "1.25V NOT operable - 1.35V
// operable - 1.5V  operable" (a supported voltage reads with two blanks);
// "DIMM not supported" for another device type. At most 92 characters.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_memory_nominal_votage(const uint8_t* spd, char* out);

// Bus width and ECC, for example "64 bits - 8 bits ECC" (AEP adds the spare
// width); "Unknown" for an invalid code, "DIMM not supported" for another
// device type. At most 48 characters.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_memory_bus_width(const uint8_t* spd, char* out);

// Ranks and device width, for example "2 Ranks (8 bits)" (AEP adds the spare
// rank); "Unknown" for an invalid code, "DIMM not supported" for another
// device type. At most 37 characters.
[[gnu::visibility("default")]] void
oem_dimm_spd_get_memory_ranks(const uint8_t* spd, char* out);

// Trims the NUL-terminated text in place: drops leading and trailing
// characters for which isspace (in the "C" locale) is true and moves the rest
// to the start of the buffer. A null pointer or an empty text is left as it
// is; a text of white space only becomes empty. Returns `text`. Throws
// nothing.
[[gnu::visibility("default")]] char* trim_string(char* text);
