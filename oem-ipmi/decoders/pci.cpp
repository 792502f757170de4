#include "decoders/pci.hpp"

#include "decoders/text_writer.hpp"

#include <array>
#include <string_view>

namespace
{

using decoders::writeIdentifier;
using decoders::writeText;

constexpr uint16_t nvidiaVendorId = 0x10DE;
constexpr std::string_view nvidiaName = "NVIDIA";
constexpr std::string_view unknownText = "Unknown";

struct NamedDevice
{
    uint16_t id;
    std::string_view name;
};

// NVIDIA GPUs by device ID.
constexpr auto nvidiaDevices = std::to_array<NamedDevice>({
    {0x1B38, "NVIDIA GPU Tesla P40 24GB"},
    {0x1BB3, "NVIDIA GPU Tesla P4"},
    {0x1EB8, "NVIDIA GPU Tesla T4"},
    {0x25B6, "NVIDIA GPU A2"},
});

// NVIDIA GPUs by subsystem device ID; the Tesla P4 has no entry.
constexpr auto nvidiaSubsystemDevices = std::to_array<NamedDevice>({
    {0x11D9, "NVIDIA GPU Tesla P40 24GB"},
    {0x12A2, "NVIDIA GPU Tesla T4"},
    {0x157E, "NVIDIA GPU A2"},
});

// Indexed by the root port code; code 0 has no port.
constexpr auto rootPorts = std::to_array<std::string_view>({
    unknownText,
    "Root Port 1A",
    "Root Port 1B",
    "Root Port 1C",
    "Root Port 1D",
    "Root Port 2A",
    "Root Port 2B",
    "Root Port 2C",
    "Root Port 2D",
    "Root Port 3A",
    "Root Port 3B",
});

// Indexed by the link speed code.
constexpr auto linkSpeeds = std::to_array<std::string_view>({
    "Link not up",
    "2.5 Gbps",
    "5 Gbps",
    "8 Gbps",
});

// Indexed by the lane count; counts that are not a power of two up to 16 are
// no valid width.
constexpr auto linkWidths = std::to_array<std::string_view>(
    {"Link not up", "1x", "2x", unknownText, "4x", unknownText, unknownText,
     unknownText, "8x", unknownText, unknownText, unknownText, unknownText,
     unknownText, unknownText, unknownText, "16x"});

uint16_t bigEndian16(const uint8_t* bytes) noexcept
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

template <size_t size>
std::string_view lookUp(const std::array<std::string_view, size>& texts,
                        uint8_t code) noexcept
{
    return code < texts.size() ? texts[code] : unknownText;
}

// Writes the vendor and device texts of the identifier pair at `ids`, naming
// NVIDIA devices from `named`.
template <size_t size>
void writeVendorAndDevice(const uint8_t* ids,
                          const std::array<NamedDevice, size>& named,
                          char* vendor, char* device) noexcept
{
    const uint16_t vendorId = bigEndian16(ids);
    const uint16_t deviceId = bigEndian16(ids + 2);
    if (vendorId != nvidiaVendorId)
    {
        writeIdentifier(vendor, vendorId);
        writeIdentifier(device, deviceId);
        return;
    }
    writeText(vendor, nvidiaName);
    for (const NamedDevice& entry : named)
    {
        if (entry.id == deviceId)
        {
            writeText(device, entry.name);
            return;
        }
    }
    writeIdentifier(device, deviceId);
}

} // namespace

void get_pci_vendorid_device_id(const uint8_t* record, char* vendor,
                                char* device)
{
    writeVendorAndDevice(record, nvidiaDevices, vendor, device);
}

void get_pci_board_subsystem_vendorID(const uint8_t* record, char* vendor,
                                      char* device)
{
    writeVendorAndDevice(record + 4, nvidiaSubsystemDevices, vendor, device);
}

void get_pci_board_port(const uint8_t* record, char* out)
{
    writeText(out, lookUp(rootPorts, record[8]));
}

void get_pci_board_speed(const uint8_t* record, char* out)
{
    writeText(out, lookUp(linkSpeeds, record[9]));
}

void get_pci_board_port_width(const uint8_t* record, char* out)
{
    writeText(out, lookUp(linkWidths, record[10]));
}
