/*
 * Turns the bytes of a memory module's SPD record into display texts: one exported oem_dimm_spd_
 * function per field, each writing a NUL-terminated text to `out`. Byte 2 picks DDR3, DDR4 or AEP.
 * Functions whose fields depend on that type first call supportedType, which writes "DIMM not
 * supported" for other values, and then read the field at that type's offset. The capacity is
 * computed from a Geometry built from the density, organisation, bus width and, on DDR4, package
 * bytes; AEP capacities come from a fixed code table. The manufacturer, serial number and revision
 * ignore the device type.
 */
#include "decoders/spd.hpp"

#include "decoders/text_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace
{

using decoders::TextWriter;
using decoders::writeText;

constexpr std::string_view notSupported = "DIMM not supported";
constexpr std::string_view unknownText = "Unknown";
constexpr std::string_view unknownCapacity = "Unknown memory capacity";

// Byte offsets of the fields read.
constexpr size_t revisionByte = 1;
constexpr size_t deviceTypeByte = 2;
constexpr size_t moduleTypeByte = 3;
constexpr size_t densityByte = 4;
// DDR3 voltage flags and the DDR4 package byte share offset 6; byte 2 decides which meaning
// applies.
constexpr size_t ddr3VoltageByte = 6;
constexpr size_t ddr4PackageByte = 6;
constexpr size_t ddr3OrganisationByte = 7;
constexpr size_t ddr3BusWidthByte = 8;
constexpr size_t ddr4VoltageByte = 11;
constexpr size_t ddr4OrganisationByte = 12;
constexpr size_t ddr4BusWidthByte = 13;
// Bytes 117 and 118 combine into the Maker key: the continuation count goes in the low byte and
// the identification byte in the high byte.
constexpr size_t continuationByte = 117;
constexpr size_t makerIdByte = 118;
// The serial number takes bytes 122 to 125. The part number field starts at 128 and is 18 bytes
// long on DDR3 and 20 on the other types.
constexpr size_t serialFirstByte = 122;
constexpr size_t partNumberFirstByte = 128;
// These three bytes are read only for AEP records (byte 2 equal to 0x0D).
constexpr size_t aepCapacityByte = 178;
constexpr size_t aepOrganisationByte = 180;
constexpr size_t aepBusWidthByte = 181;

enum class DeviceType
{
    ddr3,
    ddr4,
    aep,
    unsupported,
};

DeviceType deviceType(const uint8_t* spd) noexcept
{
    // Every value other than 0x0B, 0x0C and 0x0D maps to unsupported, which the exported functions
    // turn into "DIMM not supported".
    switch (spd[deviceTypeByte])
    {
    case 0x0B:
        return DeviceType::ddr3;
    case 0x0C:
        return DeviceType::ddr4;
    case 0x0D:
        return DeviceType::aep;
    default:
        return DeviceType::unsupported;
    }
}

// The device type of a supported record; otherwise writes "DIMM not
// supported" and gives none.
std::optional<DeviceType> supportedType(const uint8_t* spd, char* out) noexcept
{
    // Callers return right after a nullopt, so "DIMM not supported" is then the whole output.
    const DeviceType type = deviceType(spd);
    if (type == DeviceType::unsupported)
    {
        writeText(out, notSupported);
        return std::nullopt;
    }
    return type;
}

// Each label starts with a space so it can follow the module name directly, e.g. "RDIMM" + "
// (DDR4)"; unsupported yields an empty label.
std::string_view typeLabel(DeviceType type) noexcept
{
    switch (type)
    {
    case DeviceType::ddr3:
        return " (DDR3)";
    case DeviceType::ddr4:
        return " (DDR4)";
    case DeviceType::aep:
        return " (AEP)";
    case DeviceType::unsupported:
        break;
    }
    return {};
}

// The bits of `byte` from `low` up, `count` of them.
constexpr unsigned bits(uint8_t byte, unsigned low, unsigned count) noexcept
{
    // e.g. bits(0x4B, 3, 3) shifts 0x4B to 9 and masks with 7, giving 1. count must stay below the
    // width of unsigned.
    return (byte >> low) & ((1U << count) - 1U);
}

constexpr bool bit(uint8_t byte, unsigned position) noexcept
{
    return bits(byte, position, 1) != 0;
}

// Width codes 0 to 3 shared by the bus width and organisation bytes.
constexpr unsigned maxWidthCode = 3;

constexpr auto busWidthTexts = std::to_array<std::string_view>(
    {"8 bits", "16 bits", "32 bits", "64 bits"});
constexpr auto deviceWidthTexts =
    std::to_array<std::string_view>({"4 bits", "8 bits", "16 bits", "32 bits"});

// JEP106 makers by key: continuation count in the low byte, identification
// byte (parity bit included) in the high byte.
struct Maker
{
    // e.g. continuation count 0 and identification byte 0xCE give 0xCE00, which is "Samsung".
    uint16_t key;
    std::string_view name;
};

constexpr auto makers = std::to_array<Maker>({
    {0x0B03, "Nanya"},
    {0x1000, "NEC"},
    {0x2C00, "Micron"},
    {0x3D00, "Tek"},
    {0x5105, "Qimonda"},
    {0x5705, "Aeneon"},
    {0x8900, "Intel"},
    {0x9401, "Smart"},
    {0x9700, "TI"},
    {0x9801, "Kingston"},
    {0xAD00, "Hynix"},
    {0xB300, "IDT"},
    {0xB304, "Inphi"},
    {0xC100, "Infineon"},
    {0xC802, "Agilent"},
    {0xCE00, "Samsung"},
    {0xFE02, "Elpida"},
});

// Module names by base module type, per device type. "Undefined",
// "Reserved" and "Not specified" are written without the type label.
using ModuleNames = std::array<std::string_view, 16>;

constexpr ModuleNames ddr3Modules = {
    "Undefined",    "RDIMM",        "UDIMM",         "SO-DIMM",
    "Micro-DIMM",   "Mini-RDIMM",   "Mini-UDIMM",    "Mini-CDIMM",
    "72b-SO-UDIMM", "72b-SO-RDIMM", "72b-SO-CDIMM",  "LRDIMM",
    "16b-SO-DIMM",  "32b-SO-DIMM",  "Not specified", "Not specified"};

constexpr ModuleNames ddr4Modules = {
    "Reserved",     "RDIMM",        "UDIMM",         "SO-DIMM",
    "LRDIMM",       "Mini-RDIMM",   "Mini-UDIMM",    "Reserved",
    "72b-SO-RDIMM", "72b-SO-UDIMM", "72b-SO-CDIMM",  "Reserved",
    "16b-SO-DIMM",  "32b-SO-DIMM",  "Not specified", "Not specified"};

constexpr ModuleNames aepModules = {
    "Undefined",     "RDIMM",         "UDIMM",         "SO-DIMM",
    "LRDIMM",        "FET-SWITCHES",  "Not specified", "Not specified",
    "Not specified", "Not specified", "Not specified", "Not specified",
    "Not specified", "Not specified", "Not specified", "Not specified"};

bool takesLabel(std::string_view name) noexcept
{
    // These three are placeholders rather than module names, so oem_dimm_spd_get_type prints them
    // without a type label.
    return name != "Undefined" && name != "Reserved" && name != "Not specified";
}

// The geometry that the DDR3 and DDR4 capacity rests on.
struct Geometry
{
    // Die size in megabits, bus and device widths in bits, and the rank count.
    unsigned dieMegabits;
    unsigned busBits;
    unsigned deviceBits;
    unsigned ranks;
};

unsigned gigabytes(const Geometry& g) noexcept
{
    // e.g. a 4096 Mb die on a 64-bit bus with 8-bit devices: 64 * (4096 / 8) / 8 = 4096 MB per
    // rank, and two ranks give 8192 / 1024 = 8 GB. The final division rounds down to whole
    // gigabytes.
    const unsigned megabytesPerRank =
        (g.busBits * (g.dieMegabits / 8)) / g.deviceBits;
    return (g.ranks * megabytesPerRank) / 1024;
}

// Bus and device widths of the bus width and organisation bytes, if valid.
bool readWidths(uint8_t busWidth, uint8_t organisation, Geometry& g) noexcept
{
    // Only the low three bits are read. Codes 4 to 7 have no width text, so they make the geometry
    // invalid. e.g. bus code 3 gives 8 << 3 = 64 bits, and device code 1 gives 4 << 1 = 8 bits.
    const unsigned busCode = bits(busWidth, 0, 3);
    const unsigned deviceCode = bits(organisation, 0, 3);
    if (busCode > maxWidthCode || deviceCode > maxWidthCode)
    {
        return false;
    }
    g.busBits = 8U << busCode;
    g.deviceBits = 4U << deviceCode;
    return true;
}

// The die size, the widths and the ranks of the organisation byte, when all
// are valid; density codes above `largestDensityCode` are not.
std::optional<Geometry> ddrGeometry(const uint8_t* spd,
                                    unsigned largestDensityCode,
                                    size_t organisationByte,
                                    size_t busWidthByte) noexcept
{
    // The density code in bits 0 to 3 gives a die of 256 << code megabits. DDR3 allows codes up to
    // 6 (16384 Mb) and DDR4 up to 7 (32768 Mb). The rank code in bits 3 to 5 gives 1 to 4 ranks,
    // and higher codes fail.
    const unsigned densityCode = bits(spd[densityByte], 0, 4);
    const uint8_t organisation = spd[organisationByte];
    const unsigned rankCode = bits(organisation, 3, 3);
    Geometry g{};
    if (densityCode > largestDensityCode || rankCode > 3 ||
        !readWidths(spd[busWidthByte], organisation, g))
    {
        return std::nullopt;
    }
    g.dieMegabits = 256U << densityCode;
    g.ranks = rankCode + 1;
    return g;
}

std::optional<Geometry> ddr3Geometry(const uint8_t* spd) noexcept
{
    return ddrGeometry(spd, 6, ddr3OrganisationByte, ddr3BusWidthByte);
}

// The organisation byte counts package ranks; the package byte says how
// many ranks each of them holds.
std::optional<Geometry> ddr4Geometry(const uint8_t* spd) noexcept
{
    // A failed base geometry is passed straight through. If bit 7 of the package byte is clear, or
    // the signal loading code in bits 0-1 is 1, the rank count stays as read. Loading codes 0 and
    // 3 with bit 7 set give no capacity.
    auto g = ddrGeometry(spd, 7, ddr4OrganisationByte, ddr4BusWidthByte);
    const uint8_t package = spd[ddr4PackageByte];
    const unsigned signalLoading = bits(package, 0, 2);
    if (!g || !bit(package, 7) || signalLoading == 1)
    {
        return g;
    }
    // e.g. package 0xB2 has bit 7 set, loading code 2 and die code 3, so two package ranks become
    // eight ranks.
    if (signalLoading == 2)
    {
        // A single load stack: every die of the package is a rank of its own.
        g->ranks *= bits(package, 4, 3) + 1;
        return g;
    }
    return std::nullopt;
}

// Only 64-bit AEP modules have known capacities.
std::optional<unsigned> aepGigabytes(const uint8_t* spd) noexcept
{
    // The bus width code in bits 0 to 2 must be 3, the 64-bit code; otherwise the capacity is
    // unknown.
    if (bits(spd[aepBusWidthByte], 0, 3) != 3)
    {
        return std::nullopt;
    }
    // The 0x7C mask keeps bits 2 to 6 of byte 178; only the four listed values have a size.
    switch (spd[aepCapacityByte] & 0x7C)
    {
    case 0x00:
        return 128;
    case 0x10:
        return 256;
    case 0x30:
        return 512;
    case 0x1C:
        return 1024;
    default:
        return std::nullopt;
    }
}

// Lets capacityGigabytes pass a failed geometry through as no capacity.
std::optional<unsigned> gigabytes(const std::optional<Geometry>& g) noexcept
{
    if (!g)
    {
        return std::nullopt;
    }
    return gigabytes(*g);
}

std::optional<unsigned> capacityGigabytes(const uint8_t* spd,
                                          DeviceType type) noexcept
{
    // The exported functions check the type first, so unsupported does not arrive here from them;
    // it still yields no capacity.
    switch (type)
    {
    case DeviceType::ddr3:
        return gigabytes(ddr3Geometry(spd));
    case DeviceType::ddr4:
        return gigabytes(ddr4Geometry(spd));
    case DeviceType::aep:
        return aepGigabytes(spd);
    case DeviceType::unsupported:
        break;
    }
    return std::nullopt;
}

// "<voltage> <yes> endurant <yes> operable", where a "no" reads "NOT".
void writeEndurance(TextWriter& out, std::string_view voltage, bool endurant,
                    bool operable) noexcept
{
    // Each "yes" word carries an extra leading space in the place of "NOT". e.g. endurant but not
    // operable at 1.2V gives "1.2V  endurant NOT operable".
    out.text(voltage)
        .text(endurant ? "  endurant " : " NOT endurant ")
        .text(operable ? " operable" : "NOT operable");
}

// "<voltage> <yes> operable", where a "no" reads "NOT".
void writeOperable(TextWriter& out, std::string_view voltage,
                   bool operable) noexcept
{
    // e.g. "1.5V  operable" or "1.5V NOT operable".
    out.text(voltage).text(operable ? "  operable" : " NOT operable");
}

// "<bus width> - <ECC>" of a bus width byte, and " - <spare width>" after
// it on AEP modules, which know more ECC widths.
void writeBusWidth(uint8_t busWidth, bool aep, char* out) noexcept
{
    constexpr auto extensions = std::to_array<std::string_view>(
        {"No parity or ECC", "8 bits ECC", "16 bits ECC", "24 bits ECC",
         "32 bits ECC"});
    constexpr size_t ddrExtensions = 2;
    constexpr auto spares = std::to_array<std::string_view>(
        {"No Spare Width", "8 bits Spare Width", "16 bits Spare Width"});
    // Bits 0-2 give the bus width, bits 3-5 the ECC extension and bits 6-7 the spare width. DDR
    // accepts only extensions 0 and 1 and ignores the spare bits. AEP accepts extensions 0 to 4
    // and spares 0 to 2. e.g. 0x4B gives "64 bits - 8 bits ECC - 8 bits Spare Width" on AEP and
    // "64 bits - 8 bits ECC" on DDR.
    const unsigned primary = bits(busWidth, 0, 3);
    const unsigned extension = bits(busWidth, 3, 3);
    const unsigned spare = bits(busWidth, 6, 2);
    if (primary > maxWidthCode ||
        extension >= (aep ? extensions.size() : ddrExtensions) ||
        (aep && spare >= spares.size()))
    {
        writeText(out, unknownText);
        return;
    }
    TextWriter writer(out);
    writer.text(busWidthTexts[primary]).text(" - ").text(extensions[extension]);
    if (aep)
    {
        writer.text(" - ").text(spares[spare]);
    }
    writer.finish();
}

// "<ranks> (<device width>)" of a DDR3 or DDR4 organisation byte.
void writeDdrRanks(uint8_t organisation, char* out) noexcept
{
    constexpr auto rankTexts = std::to_array<std::string_view>(
        {"1 Rank", "2 Ranks", "3 Ranks", "4 Ranks"});
    // e.g. organisation 0x09 has rank code 1 and width code 1, giving "2 Ranks (8 bits)". Rank or
    // width codes 4 to 7 give "Unknown".
    const unsigned rankCode = bits(organisation, 3, 3);
    const unsigned width = bits(organisation, 0, 3);
    if (rankCode >= rankTexts.size() || width > maxWidthCode)
    {
        writeText(out, unknownText);
        return;
    }
    TextWriter(out)
        .text(rankTexts[rankCode])
        .text(" (")
        .text(deviceWidthTexts[width])
        .text(")")
        .finish();
}

void writeAepRanks(uint8_t organisation, char* out) noexcept
{
    // Rank codes count from three ranks on.
    constexpr auto rankTexts = std::to_array<std::string_view>(
        {"3 Rank", "4 Ranks", "5 Ranks", "6 Ranks", "7 Ranks", "8 Ranks",
         "9 Ranks", "10 Ranks"});
    const unsigned width = bits(organisation, 0, 3);
    if (width > maxWidthCode)
    {
        writeText(out, unknownText);
        return;
    }
    // The three-bit rank code always indexes one of the eight entries, so only the width needs
    // checking. e.g. 0x4A gives "4 Ranks (16 bits) - Spare Rank : Yes", with bit 6 as the spare
    // flag.
    TextWriter(out)
        .text(rankTexts[bits(organisation, 3, 3)])
        .text(" (")
        .text(deviceWidthTexts[width])
        .text(") - ")
        .text(bit(organisation, 6) ? "Spare Rank : Yes" : "Spare Rank : No")
        .finish();
}

// The byte of a field that lies at another offset on each device type.
uint8_t typedByte(const uint8_t* spd, DeviceType type, size_t ddr3Byte,
                  size_t ddr4Byte, size_t aepByte) noexcept
{
    switch (type)
    {
    case DeviceType::ddr3:
        return spd[ddr3Byte];
    case DeviceType::ddr4:
        return spd[ddr4Byte];
    case DeviceType::aep:
    case DeviceType::unsupported:
        break;
    }
    // AEP, and unsupported too, read the AEP byte; the callers pass only supported types.
    return spd[aepByte];
}

// White space as isspace sees it in the "C" locale.
bool isSpace(char c) noexcept
{
    // Comparing each character by hand keeps the result independent of the current locale and of
    // the sign of char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

// `text` without its leading and trailing white space.
std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && isSpace(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

void oem_dimm_spd_get_manufacturer_name(const uint8_t* spd, char* out)
{
    // Bit 7 of the continuation byte is masked off, while the identification byte keeps all its
    // bits, as the table keys expect. e.g. bytes 0x80 and 0xCE give key 0xCE00, "Samsung". An
    // unlisted key reads as "Manufacturer: " followed by four hex digits and "h".
    const auto key = static_cast<uint16_t>((spd[continuationByte] & 0x7F) |
                                           (spd[makerIdByte] << 8));
    for (const Maker& maker : makers)
    {
        if (maker.key == key)
        {
            writeText(out, maker.name);
            return;
        }
    }
    TextWriter(out).text("Manufacturer: ").hex(key, 4).text("h").finish();
}

void oem_dimm_spd_get_part_number(const uint8_t* spd, char* out)
{
    const auto supported = supportedType(spd, out);
    if (!supported)
    {
        return;
    }
    const DeviceType type = *supported;
    // DDR3 part numbers take 18 bytes and DDR4 and AEP part numbers 20, all starting at byte 128.
    const size_t length = type == DeviceType::ddr3 ? 18 : 20;
    const auto* field =
        reinterpret_cast<const char*>(spd + partNumberFirstByte);
    // Trimmed on the way, so that nothing but the text reaches the buffer.
    const char* end = std::find(field, field + length, '\0');
    // The field need not be NUL-terminated. The text ends at the first NUL or at the end of the
    // field, whichever comes first, and then loses its surrounding white space, e.g. "ABC-123   "
    // becomes "ABC-123".
    writeText(out, trimmed({field, end}));
}

void oem_dimm_spd_get_serial_number(const uint8_t* spd, char* out)
{
    TextWriter writer(out);
    // Bytes 122 to 125 are written in record order, two hex digits each, e.g. 12 34 56 78 gives
    // "12345678".
    for (size_t i = 0; i < 4; ++i)
    {
        writer.hex(spd[serialFirstByte + i], 2);
    }
    writer.finish();
}

void oem_dimm_spd_get_memory_capacity(const uint8_t* spd, char* out)
{
    const auto supported = supportedType(spd, out);
    if (!supported)
    {
        return;
    }
    const DeviceType type = *supported;
    // capacityGigabytes gives no value when a width, density, rank or package code is out of
    // range, and the function then writes "Unknown memory capacity".
    if (const auto size = capacityGigabytes(spd, type))
    {
        TextWriter(out).decimal(*size).text(" GB").finish();
        return;
    }
    writeText(out, unknownCapacity);
}

void oem_dimm_spd_get_type(const uint8_t* spd, char* out)
{
    const auto supported = supportedType(spd, out);
    if (!supported)
    {
        return;
    }
    const DeviceType type = *supported;
    const ModuleNames& names = type == DeviceType::ddr3   ? ddr3Modules
                               : type == DeviceType::ddr4 ? ddr4Modules
                                                          : aepModules;
    // Only the low nibble of byte 3 is used, so the 16-entry tables are always in range. e.g. 0x01
    // on DDR4 gives "RDIMM (DDR4)", and 0x0F gives "Not specified" with no label.
    const std::string_view name = names[bits(spd[moduleTypeByte], 0, 4)];
    TextWriter writer(out);
    writer.text(name);
    if (takesLabel(name))
    {
        writer.text(typeLabel(type));
    }
    writer.finish();
}

void oem_dimm_spd_get_revision(const uint8_t* spd, char* out)
{
    // The high nibble is the major number and the low nibble the minor number, each printed in
    // decimal: 0x13 gives "1.3" and 0xAB gives "10.11". Only 0xFF reads "Undefined".
    const uint8_t revision = spd[revisionByte];
    if (revision == 0xFF)
    {
        writeText(out, "Undefined");
        return;
    }
    TextWriter(out)
        .decimal(bits(revision, 4, 4))
        .text(".")
        .decimal(bits(revision, 0, 4))
        .finish();
}

void oem_dimm_spd_get_memory_nominal_votage(const uint8_t* spd, char* out)
{
    const auto supported = supportedType(spd, out);
    if (!supported)
    {
        return;
    }
    const DeviceType type = *supported;
    TextWriter writer(out);
    if (type == DeviceType::ddr3)
    {
        // In DDR3 byte 6, bit 2 covers 1.25 V, bit 1 covers 1.35 V and bit 0 covers 1.5 V. e.g.
        // 0x02 gives "1.25V NOT operable - 1.35V  operable - 1.5V  operable".
        const uint8_t flags = spd[ddr3VoltageByte];
        writeOperable(writer, "1.25V", bit(flags, 2));
        writer.text(" - ");
        writeOperable(writer, "1.35V", bit(flags, 1));
        writer.text(" - ");
        // Set means the module cannot run at 1.5 V.
        writeOperable(writer, "1.5V", !bit(flags, 0));
    }
    else
    {
        // DDR4 and AEP both use bits 0 and 1 of byte 11 for 1.2 V. Bits 2 and 3 are read as 1V on
        // DDR4 but as 1.05V on AEP, and bits 4 and 5 are read only on DDR4. In each pair the even
        // bit means operable and the odd bit means endurant.
        const uint8_t flags = spd[ddr4VoltageByte];
        if (type == DeviceType::ddr4)
        {
            writeEndurance(writer, "2V", bit(flags, 5), bit(flags, 4));
            writer.text(" - ");
            writeEndurance(writer, "1V", bit(flags, 3), bit(flags, 2));
        }
        else
        {
            writeEndurance(writer, "1.05V", bit(flags, 3), bit(flags, 2));
        }
        writer.text(" - ");
        writeEndurance(writer, "1.2V", bit(flags, 1), bit(flags, 0));
    }
    writer.finish();
}

void oem_dimm_spd_get_memory_bus_width(const uint8_t* spd, char* out)
{
    const auto type = supportedType(spd, out);
    if (!type)
    {
        return;
    }
    // The bus width is byte 8 on DDR3, byte 13 on DDR4 and byte 181 on AEP.
    writeBusWidth(typedByte(spd, *type, ddr3BusWidthByte, ddr4BusWidthByte,
                            aepBusWidthByte),
                  *type == DeviceType::aep, out);
}

void oem_dimm_spd_get_memory_ranks(const uint8_t* spd, char* out)
{
    const auto type = supportedType(spd, out);
    if (!type)
    {
        return;
    }
    // The organisation is byte 7 on DDR3, byte 12 on DDR4 and byte 180 on AEP. AEP rank codes
    // count from three and carry a spare flag, so AEP has its own writer.
    const uint8_t organisation =
        typedByte(spd, *type, ddr3OrganisationByte, ddr4OrganisationByte,
                  aepOrganisationByte);
    if (*type == DeviceType::aep)
    {
        writeAepRanks(organisation, out);
        return;
    }
    writeDdrRanks(organisation, out);
}

char* trim_string(char* text)
{
    // A null pointer or an empty string is returned untouched.
    if (text == nullptr || *text == '\0')
    {
        return text;
    }
    const std::string_view kept = trimmed(text);
    // The kept text lies inside the same buffer, so memmove is used rather than memcpy. The
    // terminator is then written at the new length, e.g. "  ab \n" becomes "ab".
    std::memmove(text, kept.data(), kept.size());
    text[kept.size()] = '\0';
    return text;
}
