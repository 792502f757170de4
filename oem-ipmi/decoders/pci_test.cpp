/*
 * Tests the get_pci_ decoders by feeding them hand-built 14-byte records and comparing the texts
 * they write. Every call goes through decodePair or decodeCode, which copy the record into a heap
 * vector of exact size and hand the decoder GuardedBuffer outputs, so each test also checks that
 * only the text was written. The identifier decoders run as a table of named cases. Each code
 * decoder is swept over all 256 values of its byte against a small table of named values. The last
 * tests check that each decoder reads only its own bytes and that the longest name fits
 * pciTextSize.
 */
#include "decoders/pci.hpp"
#include "decoders/test_fixtures/guarded_buffer.hpp"

#include <array>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using decoders::test_fixtures::GuardedBuffer;
using ::testing::IsEmpty;

using PciRecord = std::array<uint8_t, decoders::pciRecordSize>;
using PairDecoder = void (*)(const uint8_t*, char*, char*);
using CodeDecoder = void (*)(const uint8_t*, char*);

// On the heap with the record's exact size, so that a sanitizer build sees
// any read past it.
std::vector<uint8_t> onHeap(const PciRecord& record)
{
    return {record.begin(), record.end()};
}

std::pair<std::string, std::string> decodePair(PairDecoder decoder,
                                               const PciRecord& record)
{
    GuardedBuffer vendor;
    GuardedBuffer device;
    // The vector from onHeap is a temporary that lives until the end of this full expression, so
    // the pointer stays valid for the whole decoder call.
    decoder(onHeap(record).data(), vendor.data(), device.data());
    // EXPECT_TRUE does not stop the test, so the texts are still returned and compared after a
    // failed buffer check, and one run reports both failures.
    EXPECT_TRUE(vendor.onlyTextWritten());
    EXPECT_TRUE(device.onlyTextWritten());
    return {vendor.text(), device.text()};
}

std::string decodeCode(CodeDecoder decoder, const PciRecord& record)
{
    GuardedBuffer out;
    decoder(onHeap(record).data(), out.data());
    EXPECT_TRUE(out.onlyTextWritten());
    return out.text();
}

// One row of the identifier table. Its name is both the printed name and the generated test name,
// so it may hold only letters, digits and underscores. Record bytes a row leaves out are zero, so
// {0x10, 0xDE, 0x1E, 0xB8} has a zero subsystem pair and zero codes.
struct IdCase
{
    std::string_view name;
    PairDecoder decoder;
    PciRecord record;
    std::string_view vendor;
    std::string_view device;
};

// gtest picks up this PrintTo, so a failing case prints its name instead of a byte dump of the
// struct.
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

class PciIdentifiers : public ::testing::TestWithParam<IdCase>
{
};

TEST_P(PciIdentifiers, GiveTheirTexts)
{
    const IdCase& c = GetParam();
    // Vendor and device are compared separately, so a failure shows which of the two texts
    // differs.
    const auto [vendor, device] = decodePair(c.decoder, c.record);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(device, c.device);
}

// Short aliases keep each table row on one line; both decoders share the PairDecoder signature.
constexpr auto ids = get_pci_vendorid_device_id;
constexpr auto subsystem = get_pci_board_subsystem_vendorID;

// Records: vendor, device, subsystem vendor, subsystem device (big-endian),
// port, speed, width, three unused bytes.
// clang-format off
const auto idCases = std::to_array<IdCase>({
    {"TeslaT4", ids, {0x10, 0xDE, 0x1E, 0xB8}, "NVIDIA", "NVIDIA GPU Tesla T4"},
    {"TeslaP40", ids, {0x10, 0xDE, 0x1B, 0x38}, "NVIDIA", "NVIDIA GPU Tesla P40 24GB"},
    {"TeslaP4", ids, {0x10, 0xDE, 0x1B, 0xB3}, "NVIDIA", "NVIDIA GPU Tesla P4"},
    {"A2", ids, {0x10, 0xDE, 0x25, 0xB6}, "NVIDIA", "NVIDIA GPU A2"},
    {"LittleEndianOrderNotNamed", ids, {0xDE, 0x10, 0xB8, 0x1E}, "DE10h", "B81Eh"},
    {"NvidiaUnknownDevice", ids, {0x10, 0xDE, 0x22, 0x36}, "NVIDIA", "2236h"},
    {"SubsystemIdNotADevice", ids, {0x10, 0xDE, 0x12, 0xA2, 0x10, 0xDE, 0x12, 0xA2}, "NVIDIA", "12A2h"},
    {"NamedOnlyForNvidia", ids, {0x80, 0x86, 0x1E, 0xB8}, "8086h", "1EB8h"},
    {"ZeroPadded", ids, {0x00, 0x00, 0x00, 0xA5}, "0000h", "00A5h"},
    {"ReadsBytes0To3", ids, {0x15, 0xB3, 0x10, 0x17, 0x10, 0xDE, 0x1E, 0xB8}, "15B3h", "1017h"},
    {"SubsystemTeslaT4", subsystem, {0, 0, 0, 0, 0x10, 0xDE, 0x12, 0xA2}, "NVIDIA", "NVIDIA GPU Tesla T4"},
    {"SubsystemA2", subsystem, {0, 0, 0, 0, 0x10, 0xDE, 0x15, 0x7E}, "NVIDIA", "NVIDIA GPU A2"},
    {"SubsystemTeslaP40", subsystem, {0, 0, 0, 0, 0x10, 0xDE, 0x11, 0xD9}, "NVIDIA", "NVIDIA GPU Tesla P40 24GB"},
    {"SubsystemHasNoTeslaP4", subsystem, {0x10, 0xDE, 0x1B, 0xB3, 0x10, 0xDE, 0x1B, 0xB3}, "NVIDIA", "1BB3h"},
    {"SubsystemDeviceIdNotASubsystem", subsystem, {0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x1E, 0xB8}, "NVIDIA", "1EB8h"},
    {"SubsystemOtherVendor", subsystem, {0x10, 0xDE, 0x1E, 0xB8, 0x15, 0xD9, 0x12, 0xA2}, "15D9h", "12A2h"},
    {"SubsystemHexDigitsUpperCase", subsystem, {0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x0F}, "ABCDh", "EF0Fh"},
});
// clang-format on

INSTANTIATE_TEST_SUITE_P(Records, PciIdentifiers, ::testing::ValuesIn(idCases),
                         [](const auto& info)
                         { return std::string(info.param.name); });

// The text of every value of a code byte, from a table of its named values.
template <size_t size>
std::vector<std::string> mismatchesOverAllCodes(
    CodeDecoder decoder, size_t offset,
    const std::array<std::pair<int, std::string_view>, size>& named)
{
    // Each wrong text is kept as "<code>: <text>" (e.g. "5: Unknown") instead of failing at once,
    // so a single IsEmpty failure lists every wrong code.
    std::vector<std::string> mismatches;
    // The counter is an int so that the loop can reach 0xFF and then stop; a uint8_t would wrap to
    // 0 and never end.
    for (int code = 0; code <= 0xFF; ++code)
    {
        // Any code missing from `named` is expected to read "Unknown"; if a value were listed
        // twice, the inner loop would keep the last match.
        std::string_view expected = "Unknown";
        for (const auto& [value, text] : named)
        {
            if (value == code)
            {
                expected = text;
            }
        }
        // All other bytes stay zero, so only the byte under test changes between calls.
        PciRecord record{};
        record[offset] = static_cast<uint8_t>(code);
        const std::string text = decodeCode(decoder, record);
        if (text != expected)
        {
            mismatches.push_back(std::to_string(code) + ": " + text);
        }
    }
    return mismatches;
}

// Code 0 is left out of the table, so it must read "Unknown" even though it indexes the first
// entry of the root port table.
TEST(PciCodes, RootPortOfEveryCode)
{
    const auto named =
        std::to_array<std::pair<int, std::string_view>>({{1, "Root Port 1A"},
                                                         {2, "Root Port 1B"},
                                                         {3, "Root Port 1C"},
                                                         {4, "Root Port 1D"},
                                                         {5, "Root Port 2A"},
                                                         {6, "Root Port 2B"},
                                                         {7, "Root Port 2C"},
                                                         {8, "Root Port 2D"},
                                                         {9, "Root Port 3A"},
                                                         {10, "Root Port 3B"}});
    EXPECT_THAT(mismatchesOverAllCodes(get_pci_board_port, 8, named),
                IsEmpty());
}

TEST(PciCodes, LinkSpeedOfEveryCode)
{
    const auto named = std::to_array<std::pair<int, std::string_view>>(
        {{0, "Link not up"}, {1, "2.5 Gbps"}, {2, "5 Gbps"}, {3, "8 Gbps"}});
    EXPECT_THAT(mismatchesOverAllCodes(get_pci_board_speed, 9, named),
                IsEmpty());
}

// Only powers of two up to 16 are listed, so 3, 5 to 7, 9 to 15 and every code from 17 on must
// read "Unknown".
TEST(PciCodes, LinkWidthOfEveryCode)
{
    const auto named =
        std::to_array<std::pair<int, std::string_view>>({{0, "Link not up"},
                                                         {1, "1x"},
                                                         {2, "2x"},
                                                         {4, "4x"},
                                                         {8, "8x"},
                                                         {16, "16x"}});
    EXPECT_THAT(mismatchesOverAllCodes(get_pci_board_port_width, 10, named),
                IsEmpty());
}

// Each code byte holds a value whose text differs from what a neighbouring byte would give. A
// speed decoder reading byte 8 (code 2) would say "5 Gbps" instead of "8 Gbps". A width decoder
// reading byte 9 (code 3) would say "Unknown" instead of "16x".
TEST(PciRecord, CodesAreReadFromTheirOwnBytes)
{
    const PciRecord record{0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12,
                           0xA2, 0x02, 0x03, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(decodeCode(get_pci_board_port, record), "Root Port 1B");
    EXPECT_EQ(decodeCode(get_pci_board_speed, record), "8 Gbps");
    EXPECT_EQ(decodeCode(get_pci_board_port_width, record), "16x");
}

// Bytes 11 to 13 go from 0x00 to 0xFF between the two records, and every decoder must give the
// same texts for both. The codes are valid (port 10, speed 1, width 8), so the comparison covers
// named texts and not only "Unknown".
TEST(PciRecord, UnusedBytesChangeNoText)
{
    PciRecord zeros{0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12,
                    0xA2, 0x0A, 0x01, 0x08, 0x00, 0x00, 0x00};
    PciRecord ones = zeros;
    ones[11] = ones[12] = ones[13] = 0xFF;
    for (const PairDecoder decoder : {ids, subsystem})
    {
        EXPECT_EQ(decodePair(decoder, zeros), decodePair(decoder, ones));
    }
    for (const CodeDecoder decoder :
         {get_pci_board_port, get_pci_board_speed, get_pci_board_port_width})
    {
        EXPECT_EQ(decodeCode(decoder, zeros), decodeCode(decoder, ones));
    }
}

TEST(PciTextLength, LongestTextFillsTheDocumentedBuffer)
{
    // On the heap with the documented size: a sanitizer build sees a write
    // past it.
    std::vector<char> vendor(decoders::pciTextSize);
    std::vector<char> device(decoders::pciTextSize);
    // The Tesla P40 device ID gives the longest name in either table.
    get_pci_vendorid_device_id(onHeap(PciRecord{0x10, 0xDE, 0x1B, 0x38}).data(),
                               vendor.data(), device.data());
    EXPECT_EQ(std::string(device.data()), "NVIDIA GPU Tesla P40 24GB");
    // The name plus its terminator must fill the buffer exactly, so a longer name added to the
    // tables needs pciTextSize raised with it.
    EXPECT_EQ(std::string(device.data()).size() + 1, decoders::pciTextSize);
}

} // namespace
