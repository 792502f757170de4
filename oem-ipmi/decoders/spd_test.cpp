/*
 * Tests for the SPD decoders and trim_string. Each test builds a zero-filled record of exactly
 * decoders::spdMinRecordSize bytes with a few bytes poked, runs one decoder into a GuardedBuffer,
 * and compares the text it gives. Most checks are rows of SpdCase tables, run through the one
 * parameterised test SpdDecoderCase. Sweeps then try every value of one byte at a time: the module
 * type byte, the device type byte and each field byte for the length bounds. A real DDR3 fixture
 * is checked for its CRC and for the texts it decodes to, once in separate buffers and once in one
 * shared inventory-sized buffer.
 */
#include "decoders/spd.hpp"
#include "decoders/test_fixtures/ddr3_spd.hpp"
#include "decoders/test_fixtures/guarded_buffer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using decoders::test_fixtures::GuardedBuffer;
using ::testing::IsEmpty;

using SpdDecoder = void (*)(const uint8_t*, char*);

// One byte to set in a test record. `offset` indexes the whole record, so byte 2 is the device
// type.
struct Poke
{
    size_t offset;
    uint8_t value;
};

// Device type values for byte 2. 0x12 stands for any type outside 0x0B to 0x0D, which the
// type-checking decoders must refuse.
constexpr Poke ddr3{2, 0x0B};
constexpr Poke ddr4{2, 0x0C};
constexpr Poke aep{2, 0x0D};
constexpr Poke unsupported{2, 0x12};

// A record of exactly the size the decoders may read, zero but for `pokes`;
// on the heap, so that a sanitizer build sees any read past it.
std::vector<uint8_t> record(const std::vector<Poke>& pokes)
{
    // Value-initialised, so every byte not poked is zero. .at throws std::out_of_range for an
    // offset of 182 or more, so a mistyped case fails loudly instead of writing past the record.
    std::vector<uint8_t> bytes(decoders::spdMinRecordSize);
    for (const Poke& poke : pokes)
    {
        bytes.at(poke.offset) = poke.value;
    }
    return bytes;
}

// Pokes that write `text` from byte 128 on.
std::vector<Poke> partNumberField(Poke type, std::string_view text)
{
    // The type poke goes first. Byte i of `text` lands at 128 + i, so at most 54 characters fit
    // before record() throws. The cast keeps bytes above 0x7F as they are: '\xC3' becomes 0xC3,
    // not a negative value.
    std::vector<Poke> pokes{type};
    for (size_t i = 0; i < text.size(); ++i)
    {
        pokes.push_back({128 + i, static_cast<uint8_t>(text[i])});
    }
    return pokes;
}

// Short names for the case tables.
constexpr SpdDecoder revision = oem_dimm_spd_get_revision;
// Constexpr function pointers with the same signature as SpdDecoder, so each table row can name
// its decoder briefly.
constexpr SpdDecoder serialNumber = oem_dimm_spd_get_serial_number;
constexpr SpdDecoder manufacturer = oem_dimm_spd_get_manufacturer_name;
constexpr SpdDecoder partNumber = oem_dimm_spd_get_part_number;
constexpr SpdDecoder capacity = oem_dimm_spd_get_memory_capacity;
constexpr SpdDecoder voltage = oem_dimm_spd_get_memory_nominal_votage;
constexpr SpdDecoder busWidth = oem_dimm_spd_get_memory_bus_width;
constexpr SpdDecoder ranks = oem_dimm_spd_get_memory_ranks;

// Runs one decoder on one record and returns its text. Every table case and most sweeps go through
// this function, so each of them also gets the buffer check below.
std::string decode(SpdDecoder decoder, const std::vector<uint8_t>& spd)
{
    GuardedBuffer out;
    decoder(spd.data(), out.data());
    // A false result adds a non-fatal failure. The text is still returned, so the caller's own
    // comparison reports as well.
    EXPECT_TRUE(out.onlyTextWritten());
    return out.text();
}

// One table row. `name` becomes the suffix of the gtest test name, so within one instantiation it
// must be unique and hold only letters, digits or underscores. `pokes` sets the record and `text`
// is the exact expected output.
struct SpdCase
{
    std::string name;
    SpdDecoder decoder;
    std::vector<Poke> pokes;
    std::string text;
};

// gtest finds this through argument-dependent lookup and uses it to print the parameter on
// failure. Printing only the name avoids a dump of the function pointer and the poke vector.
void PrintTo(const SpdCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture. Each INSTANTIATE_TEST_SUITE_P below attaches one table under its own prefix, such
// as Revision/ or Capacity/.
class SpdDecoderCase : public ::testing::TestWithParam<SpdCase>
{
};

// The single body shared by every table row.
TEST_P(SpdDecoderCase, GivesItsText)
{
    const SpdCase& c = GetParam();
    // The record is rebuilt from the pokes on every run, so the rows share no state.
    EXPECT_EQ(decode(c.decoder, record(c.pokes)), c.text);
}

// clang-format off
const auto revisionCases = std::vector<SpdCase>{
    {"Minor1", revision, {ddr3, {1, 0x11}}, "1.1"},
    {"Minor3", revision, {ddr4, {1, 0x13}}, "1.3"},
    {"TwoDigitMinor", revision, {ddr4, {1, 0x2A}}, "2.10"},
    {"Zero", revision, {ddr3, {1, 0x00}}, "0.0"},
    {"Highest", revision, {ddr3, {1, 0xFE}}, "15.14"},
    {"Undefined", revision, {ddr3, {1, 0xFF}}, "Undefined"},
    {"AnyDeviceType", revision, {unsupported, {1, 0x11}}, "1.1"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Revision, SpdDecoderCase,
                         ::testing::ValuesIn(revisionCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const auto serialCases = std::vector<SpdCase>{
    {"LeadingZeros", serialNumber, {ddr3, {122, 0x00}, {123, 0x0A}, {124, 0xBC}, {125, 0x01}}, "000ABC01"},
    {"AllOnes", serialNumber, {ddr4, {122, 0xFF}, {123, 0xFF}, {124, 0xFF}, {125, 0xFF}}, "FFFFFFFF"},
    {"OnlyBytes122To125", serialNumber, {unsupported, {121, 0x11}, {122, 0x12}, {125, 0x34}, {126, 0x56}}, "12000034"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(SerialNumber, SpdDecoderCase,
                         ::testing::ValuesIn(serialCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const auto manufacturerCases = std::vector<SpdCase>{
    {"ParityBitIgnored", manufacturer, {ddr3, {117, 0x80}, {118, 0x2C}}, "Micron"},
    {"WithoutParityBit", manufacturer, {ddr3, {117, 0x00}, {118, 0x2C}}, "Micron"},
    {"Intel", manufacturer, {ddr4, {117, 0x80}, {118, 0x89}}, "Intel"},
    {"ContinuationCountCounts", manufacturer, {ddr4, {117, 0x01}, {118, 0x89}}, "Manufacturer: 8901h"},
    {"NecByItsJep106Code", manufacturer, {ddr4, {117, 0x00}, {118, 0x10}}, "NEC"},
    {"NoNecAtIdentificationByte1", manufacturer, {ddr4, {117, 0x00}, {118, 0x01}}, "Manufacturer: 0100h"},
    {"Blank", manufacturer, {ddr4}, "Manufacturer: 0000h"},
    {"HexDigitsUpperCase", manufacturer, {ddr4, {117, 0xFF}, {118, 0xAB}}, "Manufacturer: AB7Fh"},
    {"AnyDeviceType", manufacturer, {unsupported, {117, 0x80}, {118, 0xCE}}, "Samsung"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Manufacturer, SpdDecoderCase,
                         ::testing::ValuesIn(manufacturerCases),
                         [](const auto& info) { return info.param.name; });

// Goes through every maker name the decoder knows. The key packs the identification byte in the
// high byte and the continuation count in the low byte, the same layout as the "Manufacturer:
// XXXXh" fallback.
TEST(SpdManufacturer, EveryKnownMakerByItsKey)
{
    struct Maker
    {
        uint16_t key;
        std::string_view name;
    };
    // std::to_array deduces the count, so a row added here is tested with no other change.
    const auto makers = std::to_array<Maker>({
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
    for (const Maker& maker : makers)
    {
        // Splits the key back into the two record bytes. For example, 0x9801 (Kingston) gives 0x01
        // for byte 117 and 0x98 for byte 118.
        const auto count = static_cast<uint8_t>(maker.key & 0xFF);
        const auto id = static_cast<uint8_t>(maker.key >> 8);
        // Each maker is tried with bit 7 of byte 117 clear and set. With the parity bit set,
        // Kingston's byte 117 becomes 0x81, and the name must not change.
        for (const uint8_t parity : {0x00, 0x80})
        {
            // On failure the key is appended in hexadecimal, so the message shows which row broke.
            EXPECT_EQ(
                decode(oem_dimm_spd_get_manufacturer_name,
                       record({ddr3,
                               {117, static_cast<uint8_t>(count | parity)},
                               {118, id}})),
                maker.name)
                << std::hex << maker.key;
        }
    }
}

// clang-format off
const auto partNumberCases = std::vector<SpdCase>{
    {"Ddr4TrailingBlanksDropped", partNumber, partNumberField(ddr4, "M393A2K43BB1-CTD    "), "M393A2K43BB1-CTD"},
    {"Ddr4FullField", partNumber, partNumberField(ddr4, "ABCDEFGHIJKLMNOPQRSTUV"), "ABCDEFGHIJKLMNOPQRST"},
    {"Ddr3StopsAfter18", partNumber, partNumberField(ddr3, "ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQR"},
    {"AepFullField", partNumber, partNumberField(aep, "NMA1XXD128GPS       XY"), "NMA1XXD128GPS"},
    {"BlanksOnly", partNumber, partNumberField(ddr4, "                    "), ""},
    {"Empty", partNumber, {ddr4}, ""},
    {"ZeroByteEndsIt", partNumber, partNumberField(ddr4, std::string_view("ABC\0DEF", 7)), "ABC"},
    {"LeadingWhiteSpaceDropped", partNumber, partNumberField(ddr3, "\t \n18KSF1G72PDZ\r"), "18KSF1G72PDZ"},
    {"InnerBlanksKept", partNumber, partNumberField(ddr3, " AB  CD "), "AB  CD"},
    {"BytesKeptAsTheyAre", partNumber, partNumberField(ddr4, "\xC3\x28\xFF-1"), "\xC3\x28\xFF-1"},
    {"Unsupported", partNumber, partNumberField(unsupported, "ABC"), "DIMM not supported"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(PartNumber, SpdDecoderCase,
                         ::testing::ValuesIn(partNumberCases),
                         [](const auto& info) { return info.param.name; });

// Module names by base module type (bits 3:0 of byte 3).
using ModuleNames = std::array<std::string_view, 16>;
// The index is the low nibble of byte 3. Codes 14 and 15 read "Not specified" without a device
// label, and code 0 reads "Undefined".
constexpr ModuleNames ddr3Modules = {
    "Undefined",           "RDIMM (DDR3)",        "UDIMM (DDR3)",
    "SO-DIMM (DDR3)",      "Micro-DIMM (DDR3)",   "Mini-RDIMM (DDR3)",
    "Mini-UDIMM (DDR3)",   "Mini-CDIMM (DDR3)",   "72b-SO-UDIMM (DDR3)",
    "72b-SO-RDIMM (DDR3)", "72b-SO-CDIMM (DDR3)", "LRDIMM (DDR3)",
    "16b-SO-DIMM (DDR3)",  "32b-SO-DIMM (DDR3)",  "Not specified",
    "Not specified"};
// DDR4 differs from DDR3: codes 0, 7 and 11 are "Reserved", and LRDIMM sits at code 4 instead of
// 11.
constexpr ModuleNames ddr4Modules = {"Reserved",
                                     "RDIMM (DDR4)",
                                     "UDIMM (DDR4)",
                                     "SO-DIMM (DDR4)",
                                     "LRDIMM (DDR4)",
                                     "Mini-RDIMM (DDR4)",
                                     "Mini-UDIMM (DDR4)",
                                     "Reserved",
                                     "72b-SO-RDIMM (DDR4)",
                                     "72b-SO-UDIMM (DDR4)",
                                     "72b-SO-CDIMM (DDR4)",
                                     "Reserved",
                                     "16b-SO-DIMM (DDR4)",
                                     "32b-SO-DIMM (DDR4)",
                                     "Not specified",
                                     "Not specified"};
// Only codes 1 to 5 name an AEP module. Codes 6 to 15 all read "Not specified".
constexpr ModuleNames aepModules = {
    "Undefined",     "RDIMM (AEP)",        "UDIMM (AEP)",   "SO-DIMM (AEP)",
    "LRDIMM (AEP)",  "FET-SWITCHES (AEP)", "Not specified", "Not specified",
    "Not specified", "Not specified",      "Not specified", "Not specified",
    "Not specified", "Not specified",      "Not specified", "Not specified"};

// Tries 3 device types times 256 values of byte 3, which is 768 decodes. Mismatches are collected
// and checked once, so one fault gives one failure listing every bad value instead of hundreds of
// failures.
TEST(SpdType, EveryModuleTypeOfEveryDeviceType)
{
    struct Family
    {
        // `names` refers to the namespace-scope arrays, which outlive the loop.
        Poke type;
        const ModuleNames& names;
    };
    const auto families = std::to_array<Family>(
        {{ddr3, ddr3Modules}, {ddr4, ddr4Modules}, {aep, aepModules}});
    std::vector<std::string> mismatches;
    for (const Family& family : families)
    {
        // The counter is unsigned, not uint8_t. With uint8_t, `byte3 <= 0xFF` would always hold
        // and the loop would never end.
        for (unsigned byte3 = 0; byte3 <= 0xFF; ++byte3)
        {
            // The high nibble of byte 3 is not part of the module type.
            const std::string text =
                decode(oem_dimm_spd_get_type,
                       record({family.type, {3, static_cast<uint8_t>(byte3)}}));
            // Only the low nibble picks the expected name. Byte 3 = 0x21 on DDR4 gives index 1, so
            // "RDIMM (DDR4)" is expected.
            if (text != family.names[byte3 & 0x0F])
            {
                // The entry reads "device type/byte 3: text" in decimal. For example, "12/33: ..."
                // is DDR4 with byte 3 = 0x21.
                mismatches.push_back(std::to_string(family.type.value) + "/" +
                                     std::to_string(byte3) + ": " + text);
            }
        }
    }
    // IsEmpty prints the whole list on failure.
    EXPECT_THAT(mismatches, IsEmpty());
}

// Bytes of the capacity fields: DDR3 density (4), organisation (7), bus
// width (8); DDR4 density (4), package (6), organisation (12), bus width
// (13); AEP capacity (178) and bus width (181).
// clang-format off
const auto capacityCases = std::vector<SpdCase>{
    {"Ddr3TwoRanksOf4Gbx8", capacity, {ddr3, {4, 0x04}, {7, 0x09}, {8, 0x0B}}, "8 GB"},
    {"Ddr3BankBitsIgnored", capacity, {ddr3, {4, 0x14}, {7, 0x01}, {8, 0x03}}, "4 GB"},
    {"Ddr3Largest", capacity, {ddr3, {4, 0x06}, {7, 0x18}, {8, 0x03}}, "128 GB"},
    {"Ddr3BelowOneGigabyte", capacity, {ddr3, {4, 0x02}, {7, 0x02}, {8, 0x03}}, "0 GB"},
    {"Ddr3DensityCode7", capacity, {ddr3, {4, 0x07}, {7, 0x09}, {8, 0x0B}}, "Unknown memory capacity"},
    {"Ddr3RankCode4", capacity, {ddr3, {4, 0x04}, {7, 0x21}, {8, 0x0B}}, "Unknown memory capacity"},
    {"Ddr3BusWidthCode4", capacity, {ddr3, {4, 0x04}, {7, 0x09}, {8, 0x0C}}, "Unknown memory capacity"},
    {"Ddr3DeviceWidthCode4", capacity, {ddr3, {4, 0x04}, {7, 0x0C}, {8, 0x0B}}, "Unknown memory capacity"},
    {"Ddr4SingleLoadStack", capacity, {ddr4, {4, 0x05}, {6, 0xB2}, {12, 0x08}, {13, 0x03}}, "128 GB"},
    {"Ddr4Monolithic", capacity, {ddr4, {4, 0x45}, {6, 0x00}, {12, 0x09}, {13, 0x0B}}, "16 GB"},
    {"Ddr4MonolithicIgnoresDieCount", capacity, {ddr4, {4, 0x05}, {6, 0x32}, {12, 0x09}, {13, 0x0B}}, "16 GB"},
    {"Ddr4MultiLoadStackCountsPackageRanks", capacity, {ddr4, {4, 0x05}, {6, 0xB1}, {12, 0x08}, {13, 0x03}}, "32 GB"},
    {"Ddr4Largest", capacity, {ddr4, {4, 0x07}, {6, 0xF2}, {12, 0x18}, {13, 0x03}}, "2048 GB"},
    {"Ddr4ReadsItsOwnBytes", capacity, {ddr4, {4, 0x05}, {7, 0x24}, {8, 0x07}, {12, 0x09}, {13, 0x0B}}, "16 GB"},
    {"Ddr4DensityBit3", capacity, {ddr4, {4, 0x08}, {12, 0x09}, {13, 0x0B}}, "Unknown memory capacity"},
    {"Ddr4SignalLoading0", capacity, {ddr4, {4, 0x05}, {6, 0xB0}, {12, 0x08}, {13, 0x03}}, "Unknown memory capacity"},
    {"Ddr4SignalLoading3", capacity, {ddr4, {4, 0x05}, {6, 0xB3}, {12, 0x08}, {13, 0x03}}, "Unknown memory capacity"},
    {"Ddr4PackageRankCode4", capacity, {ddr4, {4, 0x05}, {12, 0x20}, {13, 0x03}}, "Unknown memory capacity"},
    {"Ddr4BusWidthCode5", capacity, {ddr4, {4, 0x05}, {12, 0x09}, {13, 0x0D}}, "Unknown memory capacity"},
    {"Aep128", capacity, {aep, {178, 0x00}, {181, 0x03}}, "128 GB"},
    {"Aep256", capacity, {aep, {178, 0x10}, {181, 0x03}}, "256 GB"},
    {"Aep512", capacity, {aep, {178, 0x30}, {181, 0x03}}, "512 GB"},
    {"Aep1024", capacity, {aep, {178, 0x1C}, {181, 0x03}}, "1024 GB"},
    {"AepBitsOutsideTheMaskIgnored", capacity, {aep, {178, 0x9C}, {181, 0x03}}, "1024 GB"},
    {"AepLowBitsIgnored", capacity, {aep, {178, 0x83}, {181, 0xCB}}, "128 GB"},
    {"AepUnknownCode", capacity, {aep, {178, 0x20}, {181, 0x03}}, "Unknown memory capacity"},
    {"Aep32BitWidth", capacity, {aep, {178, 0x1C}, {181, 0x02}}, "Unknown memory capacity"},
    {"Aep16BitWidth", capacity, {aep, {178, 0x1C}, {181, 0x01}}, "Unknown memory capacity"},
    {"Unsupported", capacity, {unsupported, {4, 0x04}, {7, 0x09}, {8, 0x0B}}, "DIMM not supported"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Capacity, SpdDecoderCase,
                         ::testing::ValuesIn(capacityCases),
                         [](const auto& info) { return info.param.name; });

// One row per density code of each type, at one geometry: four ranks of x4
// devices on a 64-bit bus (DDR4 monolithic), so that the capacity in
// gigabytes is the die size in megabits / 128.
// clang-format off
const auto densityCases = std::vector<SpdCase>{
    {"Ddr3DensityCode0", capacity, {ddr3, {4, 0x00}, {7, 0x18}, {8, 0x03}}, "2 GB"},
    {"Ddr3DensityCode1", capacity, {ddr3, {4, 0x01}, {7, 0x18}, {8, 0x03}}, "4 GB"},
    {"Ddr3DensityCode2", capacity, {ddr3, {4, 0x02}, {7, 0x18}, {8, 0x03}}, "8 GB"},
    {"Ddr3DensityCode3", capacity, {ddr3, {4, 0x03}, {7, 0x18}, {8, 0x03}}, "16 GB"},
    {"Ddr3DensityCode4", capacity, {ddr3, {4, 0x04}, {7, 0x18}, {8, 0x03}}, "32 GB"},
    {"Ddr3DensityCode5", capacity, {ddr3, {4, 0x05}, {7, 0x18}, {8, 0x03}}, "64 GB"},
    {"Ddr3DensityCode6", capacity, {ddr3, {4, 0x06}, {7, 0x18}, {8, 0x03}}, "128 GB"},
    {"Ddr3DensityCode7", capacity, {ddr3, {4, 0x07}, {7, 0x18}, {8, 0x03}}, "Unknown memory capacity"},
    {"Ddr3DensityCode15", capacity, {ddr3, {4, 0x0F}, {7, 0x18}, {8, 0x03}}, "Unknown memory capacity"},
    {"Ddr4DensityCode0", capacity, {ddr4, {4, 0x00}, {12, 0x18}, {13, 0x03}}, "2 GB"},
    {"Ddr4DensityCode1", capacity, {ddr4, {4, 0x01}, {12, 0x18}, {13, 0x03}}, "4 GB"},
    {"Ddr4DensityCode2", capacity, {ddr4, {4, 0x02}, {12, 0x18}, {13, 0x03}}, "8 GB"},
    {"Ddr4DensityCode3", capacity, {ddr4, {4, 0x03}, {12, 0x18}, {13, 0x03}}, "16 GB"},
    {"Ddr4DensityCode4", capacity, {ddr4, {4, 0x04}, {12, 0x18}, {13, 0x03}}, "32 GB"},
    {"Ddr4DensityCode5", capacity, {ddr4, {4, 0x05}, {12, 0x18}, {13, 0x03}}, "64 GB"},
    {"Ddr4DensityCode6", capacity, {ddr4, {4, 0x06}, {12, 0x18}, {13, 0x03}}, "128 GB"},
    {"Ddr4DensityCode7", capacity, {ddr4, {4, 0x07}, {12, 0x18}, {13, 0x03}}, "256 GB"},
    {"Ddr4DensityCode8", capacity, {ddr4, {4, 0x08}, {12, 0x18}, {13, 0x03}}, "Unknown memory capacity"},
    {"Ddr4DensityCode15", capacity, {ddr4, {4, 0x0F}, {12, 0x18}, {13, 0x03}}, "Unknown memory capacity"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(CapacityByDensity, SpdDecoderCase,
                         ::testing::ValuesIn(densityCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const auto voltageCases = std::vector<SpdCase>{
    {"Ddr3LowVoltage", voltage, {ddr3, {6, 0x02}}, "1.25V NOT operable - 1.35V  operable - 1.5V  operable"},
    {"Ddr3Only1Point5", voltage, {ddr3, {6, 0x00}}, "1.25V NOT operable - 1.35V NOT operable - 1.5V  operable"},
    {"Ddr3Not1Point5", voltage, {ddr3, {6, 0x07}}, "1.25V  operable - 1.35V  operable - 1.5V NOT operable"},
    {"Ddr4Only1Point2", voltage, {ddr4, {6, 0xFF}, {11, 0x03}}, "2V NOT endurant NOT operable - 1V NOT endurant NOT operable - " "1.2V  endurant  operable"},
    {"Ddr4SlotsApart", voltage, {ddr4, {11, 0x19}}, "2V NOT endurant  operable - 1V  endurant NOT operable - " "1.2V NOT endurant  operable"},
    {"Ddr4All", voltage, {ddr4, {11, 0xFF}}, "2V  endurant  operable - 1V  endurant  operable - " "1.2V  endurant  operable"},
    {"Aep", voltage, {aep, {11, 0x0B}}, "1.05V  endurant NOT operable - 1.2V  endurant  operable"},
    {"AepNone", voltage, {aep, {11, 0x30}}, "1.05V NOT endurant NOT operable - 1.2V NOT endurant NOT operable"},
    {"Unsupported", voltage, {unsupported, {6, 0x02}}, "DIMM not supported"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(NominalVoltage, SpdDecoderCase,
                         ::testing::ValuesIn(voltageCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const auto busWidthCases = std::vector<SpdCase>{
    {"Ddr3Ecc", busWidth, {ddr3, {8, 0x0B}}, "64 bits - 8 bits ECC"},
    {"Ddr3NoEcc", busWidth, {ddr3, {8, 0x03}}, "64 bits - No parity or ECC"},
    {"Ddr3Narrowest", busWidth, {ddr3, {8, 0x00}}, "8 bits - No parity or ECC"},
    {"Ddr3HighBitsIgnored", busWidth, {ddr3, {8, 0xC2}}, "32 bits - No parity or ECC"},
    {"Ddr3ExtensionCode2", busWidth, {ddr3, {8, 0x13}}, "Unknown"},
    {"Ddr3PrimaryCode4", busWidth, {ddr3, {8, 0x04}}, "Unknown"},
    {"Ddr4ReadsByte13", busWidth, {ddr4, {8, 0x04}, {13, 0x09}}, "16 bits - 8 bits ECC"},
    {"Ddr4PrimaryCode7", busWidth, {ddr4, {13, 0x0F}}, "Unknown"},
    {"AepNoSpare", busWidth, {aep, {181, 0x0B}}, "64 bits - 8 bits ECC - No Spare Width"},
    {"AepWidest", busWidth, {aep, {181, 0xA3}}, "64 bits - 32 bits ECC - 16 bits Spare Width"},
    {"AepLongest", busWidth, {aep, {181, 0x83}}, "64 bits - No parity or ECC - 16 bits Spare Width"},
    {"AepMixed", busWidth, {aep, {181, 0x5A}}, "32 bits - 24 bits ECC - 8 bits Spare Width"},
    {"Aep16BitEcc", busWidth, {aep, {181, 0x11}}, "16 bits - 16 bits ECC - No Spare Width"},
    {"AepSpareCode3", busWidth, {aep, {181, 0xC3}}, "Unknown"},
    {"AepExtensionCode5", busWidth, {aep, {181, 0x2B}}, "Unknown"},
    {"AepPrimaryCode4", busWidth, {aep, {181, 0x0C}}, "Unknown"},
    {"Unsupported", busWidth, {unsupported, {8, 0x0B}}, "DIMM not supported"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(BusWidth, SpdDecoderCase,
                         ::testing::ValuesIn(busWidthCases),
                         [](const auto& info) { return info.param.name; });

// clang-format off
const auto rankCases = std::vector<SpdCase>{
    {"Ddr3TwoRanks", ranks, {ddr3, {7, 0x09}}, "2 Ranks (8 bits)"},
    {"Ddr3OneRank", ranks, {ddr3, {7, 0x00}}, "1 Rank (4 bits)"},
    {"Ddr3FourRanks", ranks, {ddr3, {7, 0x1B}}, "4 Ranks (32 bits)"},
    {"Ddr3HighBitsIgnored", ranks, {ddr3, {7, 0xD2}}, "3 Ranks (16 bits)"},
    {"Ddr3RankCode4", ranks, {ddr3, {7, 0x20}}, "Unknown"},
    {"Ddr3WidthCode4", ranks, {ddr3, {7, 0x04}}, "Unknown"},
    {"Ddr4ReadsByte12", ranks, {ddr4, {7, 0x24}, {12, 0x0A}}, "2 Ranks (16 bits)"},
    {"Ddr4RankCode7", ranks, {ddr4, {12, 0x38}}, "Unknown"},
    {"AepThreeRanks", ranks, {aep, {180, 0x01}}, "3 Rank (8 bits) - Spare Rank : No"},
    {"AepFourRanks", ranks, {aep, {180, 0x08}}, "4 Ranks (4 bits) - Spare Rank : No"},
    {"AepTenRanksWithSpare", ranks, {aep, {180, 0x7B}}, "10 Ranks (32 bits) - Spare Rank : Yes"},
    {"AepBit7Ignored", ranks, {aep, {180, 0xA2}}, "7 Ranks (16 bits) - Spare Rank : No"},
    {"AepWidthCode4", ranks, {aep, {180, 0x04}}, "Unknown"},
    {"AepWidthCode7", ranks, {aep, {180, 0x97}}, "Unknown"},
    {"Unsupported", ranks, {unsupported, {7, 0x09}}, "DIMM not supported"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Ranks, SpdDecoderCase, ::testing::ValuesIn(rankCases),
                         [](const auto& info) { return info.param.name; });

// For every value of byte 2, the six decoders that check the device type must refuse exactly the
// values other than 0x0B, 0x0C and 0x0D. The three decoders that ignore byte 2 must give the same
// text for every value.
TEST(SpdDeviceType, OnlyDdr3Ddr4AndAepAreDecoded)
{
    // These are the six decoders whose header comment promises "DIMM not supported" for another
    // device type.
    const auto typeChecking = std::to_array<SpdDecoder>(
        {oem_dimm_spd_get_part_number, oem_dimm_spd_get_memory_capacity,
         oem_dimm_spd_get_type, oem_dimm_spd_get_memory_nominal_votage,
         oem_dimm_spd_get_memory_bus_width, oem_dimm_spd_get_memory_ranks});
    std::vector<std::string> mismatches;
    for (unsigned type = 0; type <= 0xFF; ++type)
    {
        // Device type codes the decoders accept, per the header.
        const bool known = type == 0x0B || type == 0x0C || type == 0x0D;
        // The identity fields are set so that their texts are not the all-zero fallbacks. Byte 1 =
        // 0x12 gives "1.2", bytes 117/118 = 0x80/0xCE give "Samsung", and byte 122 = 0x01 gives
        // "01000000" because byte 122 is printed first.
        const auto spd = record({{2, static_cast<uint8_t>(type)},
                                 {1, 0x12},
                                 {117, 0x80},
                                 {118, 0xCE},
                                 {122, 0x01},
                                 {128, 'X'}});
        // All six decoders run on the same record, so one device type value can add up to six
        // entries.
        for (const SpdDecoder decoder : typeChecking)
        {
            // Comparing two bools flags both kinds of fault. A known type that gives "DIMM not
            // supported" is true == true. An unknown type that gives any other text is false ==
            // false.
            if ((decode(decoder, spd) == "DIMM not supported") == known)
            {
                mismatches.push_back("type " + std::to_string(type));
            }
        }
        // These three decoders must not depend on byte 2, so their texts must be the same for all
        // 256 values.
        if (decode(oem_dimm_spd_get_revision, spd) != "1.2" ||
            decode(oem_dimm_spd_get_manufacturer_name, spd) != "Samsung" ||
            decode(oem_dimm_spd_get_serial_number, spd) != "01000000")
        {
            mismatches.push_back("identity of type " + std::to_string(type));
        }
    }
    EXPECT_THAT(mismatches, IsEmpty());
}

// Every text stays within the length its header promises, whatever a field
// byte holds: the caller's buffer sizes rest on it.
TEST(SpdTextLength, NoTextExceedsItsBound)
{
    // One decoder with the longest text its header comment allows it, terminator not counted.
    struct Bound
    {
        SpdDecoder decoder;
        size_t maxLength;
    };
    // Each bound copies the "At most" count from the header. The serial number's 8 follows from
    // its eight hexadecimal digits.
    const auto bounds = std::to_array<Bound>({
        {oem_dimm_spd_get_manufacturer_name, 19},
        {oem_dimm_spd_get_part_number, 20},
        {oem_dimm_spd_get_serial_number, 8},
        {oem_dimm_spd_get_memory_capacity, 23},
        {oem_dimm_spd_get_type, 19},
        {oem_dimm_spd_get_revision, 9},
        {oem_dimm_spd_get_memory_nominal_votage, 92},
        {oem_dimm_spd_get_memory_bus_width, 48},
        {oem_dimm_spd_get_memory_ranks, 37},
    });
    // The field bytes the decoders read, apart from byte 2 and the part number bytes: revision 1,
    // module type 3, DDR3 and DDR4 fields 4 to 13, maker 117 and 118, and AEP fields 178, 180 and
    // 181.
    const auto fieldBytes = std::to_array<size_t>(
        {1, 3, 4, 6, 7, 8, 11, 12, 13, 117, 118, 178, 180, 181});
    size_t longest = 0;
    // Only the decodable types are swept. Any other type gives "DIMM not supported", which is 18
    // characters. The sweep totals 3 × 14 × 256 × 9 = 96768 decodes.
    for (const uint8_t type : {0x0B, 0x0C, 0x0D})
    {
        for (const size_t field : fieldBytes)
        {
            for (unsigned value = 0; value <= 0xFF; ++value)
            {
                // The other fields hold the values that make texts longest.
                auto spd = record({{2, type}, {6, 0xF2}, {12, 0x18}});
                // One field at a time takes every value. When the field is 6 or 12, this
                // overwrites the poke above for that pass.
                spd[field] = static_cast<uint8_t>(value);
                // Bytes 128 to 147 are filled with 'P'. This is the widest part number field
                // (DDR4, AEP), so the part number reaches its 20-character bound. DDR3 stops after
                // 18.
                std::fill(spd.begin() + 128, spd.begin() + 148, 'P');
                for (const Bound& bound : bounds)
                {
                    const size_t length = decode(bound.decoder, spd).size();
                    EXPECT_LE(length, bound.maxLength)
                        << "type " << int{type} << " byte " << field
                        << " value " << value;
                    // Tracks the longest text seen across every decoder, type, field and value.
                    longest = std::max(longest, length);
                }
            }
        }
    }
    // Checks that spdTextSize is exact, not just large enough. The longest text reached plus its
    // terminator must equal it, so a change to the longest text needs the constant changed too.
    EXPECT_EQ(longest + 1, decoders::spdTextSize);
}

// Checks that the fixture itself is intact, so a later decoding failure points at the decoder and
// not at a corrupt record.
TEST(SpdRealModule, Ddr3FixtureHasAValidCrc)
{
    const auto& spd = decoders::test_fixtures::hynixDdr3SoDimmSpd;
    // CRC-16 with polynomial 0x1021 and start value 0 over bytes 0 to 116,
    // the coverage that bit 7 of byte 0 gives; stored low byte first.
    ASSERT_EQ(spd[0] & 0x80, 0x80);
    // This is the non-reflected CRC-16 with polynomial 0x1021, start value 0 and no final XOR,
    // worked one bit at a time, most significant bit first.
    uint16_t crc = 0;
    for (size_t i = 0; i <= 116; ++i)
    {
        // The next byte is XORed into the high byte. The cast drops the bits that the int shift
        // moves above bit 15.
        crc ^= static_cast<uint16_t>(spd[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
        {
            // Shifts left one bit, and XORs in the polynomial when the bit shifted out was set.
            // The casts keep the value to 16 bits, since the shift is done in int.
            crc = (crc & 0x8000) != 0
                      ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                      : static_cast<uint16_t>(crc << 1);
        }
    }
    // The stored CRC is read low byte first from bytes 126 and 127.
    EXPECT_EQ(spd[126] | (spd[127] << 8), crc);
}

// decode() takes a std::vector, so the fixture is copied into one.
TEST(SpdRealModule, Ddr3ReadsAsItsDataSheet)
{
    const std::vector<uint8_t> spd(
        decoders::test_fixtures::hynixDdr3SoDimmSpd.begin(),
        decoders::test_fixtures::hynixDdr3SoDimmSpd.end());
    const auto& texts = decoders::test_fixtures::hynixDdr3SoDimmTexts;
    EXPECT_EQ(decode(oem_dimm_spd_get_manufacturer_name, spd),
              texts.manufacturer);
    EXPECT_EQ(decode(oem_dimm_spd_get_part_number, spd), texts.partNumber);
    EXPECT_EQ(decode(oem_dimm_spd_get_serial_number, spd), texts.serialNumber);
    EXPECT_EQ(decode(oem_dimm_spd_get_memory_capacity, spd), texts.capacity);
    EXPECT_EQ(decode(oem_dimm_spd_get_type, spd), texts.type);
    EXPECT_EQ(decode(oem_dimm_spd_get_revision, spd), texts.revision);
    // The voltage, bus width and ranks texts are compared to literals. Their values follow from
    // the fixture's bytes 6, 8 and 7.
    EXPECT_EQ(decode(oem_dimm_spd_get_memory_nominal_votage, spd),
              "1.25V NOT operable - 1.35V NOT operable - 1.5V  operable");
    EXPECT_EQ(decode(oem_dimm_spd_get_memory_bus_width, spd),
              "64 bits - No parity or ECC");
    EXPECT_EQ(decode(oem_dimm_spd_get_memory_ranks, spd), "1 Rank (8 bits)");
}

// One buffer of spdInventoryTextSize (24) bytes is reused for the six inventory decoders. Each
// text must fit in 24 bytes and must end at its own terminator, because the previous text is still
// in the buffer.
TEST(SpdRealModule, OneBufferServesTheInventoryDecodersInTurn)
{
    // A raw pointer, with no GuardedBuffer, as a caller in the provider would pass it.
    const uint8_t* spd = decoders::test_fixtures::hynixDdr3SoDimmSpd.data();
    const auto& texts = decoders::test_fixtures::hynixDdr3SoDimmTexts;
    // Longest text first, so that a missing terminator would show its rest.
    std::array<char, decoders::spdInventoryTextSize> buffer{};
    // Each call overwrites the shared buffer in place.
    const auto after = [&](SpdDecoder decoder)
    {
        decoder(spd, buffer.data());
        // The text is copied out before the next call overwrites the buffer.
        return std::string(buffer.data());
    };
    // Part number comes first, and the shorter texts follow in the shared buffer.
    EXPECT_EQ(after(oem_dimm_spd_get_part_number), texts.partNumber);
    EXPECT_EQ(after(oem_dimm_spd_get_type), texts.type);
    EXPECT_EQ(after(oem_dimm_spd_get_serial_number), texts.serialNumber);
    EXPECT_EQ(after(oem_dimm_spd_get_manufacturer_name), texts.manufacturer);
    EXPECT_EQ(after(oem_dimm_spd_get_revision), texts.revision);
    EXPECT_EQ(after(oem_dimm_spd_get_memory_capacity), texts.capacity);
}

// One trim case: the text as written into the buffer and the expected text after trimming. Neither
// may hold a NUL, because the test ends the text at its size.
struct TrimCase
{
    std::string_view name;
    std::string_view text;
    std::string_view trimmed;
};

class TrimString : public ::testing::TestWithParam<TrimCase>
{
};

// Copies the text into a GuardedBuffer, terminates it, trims it in place and checks both the
// returned pointer and the resulting text.
TEST_P(TrimString, TrimsInPlace)
{
    const TrimCase& c = GetParam();
    GuardedBuffer buffer;
    std::copy(c.text.begin(), c.text.end(), buffer.data());
    // trim_string works on a NUL-terminated text, so the terminator goes right after the copied
    // characters.
    buffer.data()[c.text.size()] = '\0';
    // The returned pointer must be the buffer start. The trimmed text is moved to the front, not
    // pointed to in the middle.
    EXPECT_EQ(trim_string(buffer.data()), buffer.data());
    EXPECT_EQ(buffer.text(), c.trimmed);
}

// EveryWhiteSpace uses all six characters that isspace accepts in the "C" locale.
// BytesAbove127Kept checks that 0xA0 and 0x85 are not taken as white space.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimString,
    ::testing::Values(TrimCase{"Empty", "", ""},
                      TrimCase{"NothingToTrim", "A B", "A B"},
                      TrimCase{"OneCharacter", "x", "x"},
                      TrimCase{"BothEnds", "  abc  ", "abc"},
                      TrimCase{"EveryWhiteSpace", "\t\n\v\f\r x y \r\n\f\v\t",
                               "x y"},
                      TrimCase{"WhiteSpaceOnly", " \t \n ", ""},
                      TrimCase{"LeadingOnly", "   lead", "lead"},
                      TrimCase{"TrailingOnly", "trail\n", "trail"},
                      TrimCase{"BytesAbove127Kept", "\xA0z\x85", "\xA0z\x85"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null pointer is returned unchanged, as the header comment states.
TEST(TrimStringNull, NullStaysNull)
{
    EXPECT_EQ(trim_string(nullptr), nullptr);
}

} // namespace
