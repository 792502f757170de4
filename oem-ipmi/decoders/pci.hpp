#pragma once

#include <cstddef>
#include <cstdint>

// Decoders of the host firmware's 14-byte PCI Express device record:
// identifiers big-endian in bytes 0-7 (vendor, device, subsystem vendor,
// subsystem device), root port code in byte 8, link speed code in byte 9,
// link width (lane count) in byte 10. Bytes 11-13 are not read.
//
// Common contract of the get_pci_ functions:
// - `record` points to at least decoders::pciRecordSize readable bytes, which
//   are only read; every text buffer holds at least decoders::pciTextSize
//   bytes.
// - Each writes whole NUL-terminated texts on every path; an identifier
//   without a name reads as four upper-case hexadecimal digits and a
//   lower-case h ("00A5h"), a code without a name as "Unknown".
// - They throw nothing, keep no state, allocate nothing and write nothing but
//   the texts and their terminators, so any thread may call them.
// Exported with default visibility so that any code loaded into the provider's
// process can call them.

namespace decoders
{

inline constexpr std::size_t pciRecordSize = 14;

// Holds any text of any get_pci_ function, terminator included (the longest,
// 25 characters, is "NVIDIA GPU Tesla P40 24GB").
inline constexpr std::size_t pciTextSize = 26;

} // namespace decoders

// Vendor (bytes 0-1) and device (bytes 2-3): "NVIDIA" and, for the four
// known NVIDIA GPUs, their names such as "NVIDIA GPU Tesla T4"; every other
// identifier in hexadecimal form. A device is named only for vendor 0x10DE.
[[gnu::visibility("default")]] void
get_pci_vendorid_device_id(const uint8_t* record, char* vendor, char* device);

// Subsystem vendor (bytes 4-5) and subsystem device (bytes 6-7), as
// get_pci_vendorid_device_id with the subsystem table (which names the Tesla
// T4, A2 and P40 by their subsystem device IDs, and has no Tesla P4).
[[gnu::visibility("default")]] void
get_pci_board_subsystem_vendorID(const uint8_t* record, char* vendor,
                                 char* device);

// Root port of byte 8: codes 1 to 10 give "Root Port 1A" to "Root Port 3B",
// any other "Unknown".
[[gnu::visibility("default")]] void get_pci_board_port(const uint8_t* record,
                                                       char* out);

// Link speed of byte 9: "Link not up", "2.5 Gbps", "5 Gbps", "8 Gbps" for
// codes 0 to 3, any other "Unknown".
[[gnu::visibility("default")]] void get_pci_board_speed(const uint8_t* record,
                                                        char* out);

// Link width of byte 10, the lane count: "Link not up" for 0, "1x", "2x",
// "4x", "8x", "16x", any other "Unknown".
[[gnu::visibility("default")]] void
get_pci_board_port_width(const uint8_t* record, char* out);
