/*
 * Tests both disk record decoders. get_hdd_port() is run for each of the 256 port codes.
 * parse_hdd_info() is run over a table of records that covers empty, zero-byte, blank-padded,
 * non-text and over-long texts. Records are heap vectors of their exact size, and the outputs go
 * into GuardedBuffer objects whose onlyTextWritten() is checked after each call. Two further tests
 * write into buffers of exactly the documented sizes.
 */
#include "decoders/hdd.hpp"
#include "decoders/test_fixtures/guarded_buffer.hpp"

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

// A disk record with the given port, model name and size text; on the heap
// with its exact size, so that a sanitizer build sees any read past it.
std::vector<uint8_t> diskRecord(uint8_t port, std::string_view model,
                                std::string_view size)
{
    // The length bytes are truncated to 8 bits, so texts longer than 255 bytes would no longer
    // match their lengths; no case uses one.
    std::vector<uint8_t> record{port, static_cast<uint8_t>(model.size())};
    record.insert(record.end(), model.begin(), model.end());
    // The size length byte lands at 2 + M, directly after the model bytes.
    record.push_back(static_cast<uint8_t>(size.size()));
    record.insert(record.end(), size.begin(), size.end());
    return record;
}

struct Parsed
{
    std::string model;
    std::string size;
};

// Both buffers must show that only their text and its terminator were written.
Parsed parse(const std::vector<uint8_t>& record)
{
    GuardedBuffer model;
    GuardedBuffer size;
    parse_hdd_info(record.data(), model.data(), size.data());
    EXPECT_TRUE(model.onlyTextWritten());
    EXPECT_TRUE(size.onlyTextWritten());
    return {model.text(), size.text()};
}

TEST(HddPort, EveryCode)
{
    std::vector<std::string> mismatches;
    // An int counter, so that the loop can stop after code 0xFF without wrapping.
    for (int code = 0; code <= 0xFF; ++code)
    {
        const std::string_view expected = code == 0   ? "Sata"
                                          : code == 1 ? "sSata"
                                                      : "Unknown";
        const std::vector<uint8_t> record{static_cast<uint8_t>(code)};
        GuardedBuffer out;
        get_hdd_port(record.data(), out.data());
        if (out.text() != expected || !out.onlyTextWritten())
        {
            // Mismatches are collected so that one failure lists every wrong code at once.
            mismatches.push_back(std::to_string(code) + ": " + out.text());
        }
    }
    EXPECT_THAT(mismatches, IsEmpty());
}

// "Unknown" is 7 characters plus its terminator, exactly hddPortSize. Code 7 stands for any
// unknown code.
TEST(HddPort, LongestTextFitsTheDocumentedBuffer)
{
    const std::vector<uint8_t> record{7};
    std::array<char, decoders::hddPortSize> out{};
    get_hdd_port(record.data(), out.data());
    EXPECT_EQ(std::string_view(out.data()), "Unknown");
}

struct InfoCase
{
    std::string_view name;
    std::vector<uint8_t> record;
    std::string model;
    std::string size;
};

// GoogleTest prints the case name rather than the record bytes.
void PrintTo(const InfoCase& c, std::ostream* os)
{
    *os << c.name;
}

class HddInfo : public ::testing::TestWithParam<InfoCase>
{
};

TEST_P(HddInfo, GivesModelAndSize)
{
    const InfoCase& c = GetParam();
    const Parsed parsed = parse(c.record);
    EXPECT_EQ(parsed.model, c.model);
    EXPECT_EQ(parsed.size, c.size);
}

using namespace std::string_view_literals;

// 200 is more than the 127-byte cut and 40 is more than the 29-byte cut.
const std::string longModel(200, 'M');
const std::string longSize(40, 'S');

// In "ZeroByteEndsModelSizeFoundByLength" the model length is 4, giving the model "A". The size
// length is then read at byte 6, found from the length rather than from the zero byte.
const auto infoCases = std::vector<InfoCase>{
    {"Plain",
     {0x00, 0x03, 'A', 'B', 'C', 0x05, '4', '8', '0', 'G', 'B'},
     "ABC",
     "480GB"},
    {"SsataPortSameTexts",
     {0x01, 0x03, 'A', 'B', 'C', 0x05, '4', '8', '0', 'G', 'B'},
     "ABC",
     "480GB"},
    {"EmptyModelSizeLengthAtByte2",
     {0x00, 0x00, 0x05, '9', '6', '0', 'G', 'B'},
     "",
     "960GB"},
    {"EmptySize", diskRecord(0, "Samsung SSD 870", ""), "Samsung SSD 870", ""},
    {"ZeroByteEndsModelSizeFoundByLength",
     {0x00, 0x04, 'A', 0x00, 'B', 'C', 0x03, '1', 'T', 'B'},
     "A",
     "1TB"},
    {"ZeroByteEndsSize", diskRecord(0, "ST2000", "12\0x"sv), "ST2000", "12"},
    {"TrailingBlanksKept", diskRecord(0, "WDC WD10EZEX  ", " 1TB "),
     "WDC WD10EZEX  ", " 1TB "},
    {"BytesKeptAsTheyAre", diskRecord(0, "\xC3\x28\xFF", "\xFE"),
     "\xC3\x28\xFF", "\xFE"},
    {"LongestModelKept", diskRecord(0, std::string(127, 'M'), "2TB"),
     std::string(127, 'M'), "2TB"},
    {"LongerModelCut", diskRecord(0, longModel, "2TB"), std::string(127, 'M'),
     "2TB"},
    {"LongestSizeKept", diskRecord(0, "X", std::string(29, 'S')), "X",
     std::string(29, 'S')},
    {"LongerSizeCut", diskRecord(0, "X", longSize), "X", std::string(29, 'S')},
    {"LongestLengths",
     diskRecord(0, std::string(255, 'M'), std::string(255, 'S')),
     std::string(127, 'M'), std::string(29, 'S')},
};

// The case names become the test names, so each must be unique and made only of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Records, HddInfo, ::testing::ValuesIn(infoCases),
                         [](const auto& info)
                         { return std::string(info.param.name); });

TEST(HddInfoBuffers, CutTextsFitTheDocumentedBuffers)
{
    const auto record =
        diskRecord(0, std::string(255, 'M'), std::string(255, 'S'));
    // Exactly the documented sizes, so a sanitizer build catches any write past a cut text's
    // terminator.
    std::vector<char> model(decoders::hddModelMaxLength + 1);
    std::vector<char> size(decoders::hddSizeMaxLength + 1);
    parse_hdd_info(record.data(), model.data(), size.data());
    EXPECT_EQ(std::string(model.data()), std::string(127, 'M'));
    EXPECT_EQ(std::string(size.data()), std::string(29, 'S'));
}

} // namespace
