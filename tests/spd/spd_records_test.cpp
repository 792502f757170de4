/*
 * Tests the shipped SPD record files and the parser that reads them. recordFiles lists every .spd
 * file in the records directory in sorted order. The record tests parse each file, compare the
 * tail of its header with inventoryTexts, and recompute the CRC of DDR3 images with jedecCrc. The
 * SpdFile tests feed parseSpdText hand-written text to check what it accepts and refuses, and
 * probe the length check of inventoryTexts.
 */
#include "spd_file.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using spd_records::inventoryTexts;
using spd_records::parseSpdText;
using spd_records::readSpdFile;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;

// Set by the build through the SPD_RECORDS_DIR macro.
const std::filesystem::path recordsDir = SPD_RECORDS_DIR;

std::vector<std::filesystem::path> recordFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(recordsDir))
    {
        if (entry.path().extension() == ".spd")
        {
            files.push_back(entry.path());
        }
    }
    // Sorted so that the tests visit files in a stable order whatever order the directory lists
    // them in.
    std::sort(files.begin(), files.end());
    return files;
}

// CRC-16 of the JEDEC SPD: polynomial 0x1021, start value 0.
uint16_t jedecCrc(const std::vector<uint8_t>& bytes, size_t count)
{
    // The register is an unsigned wider than 16 bits; bits shifted above bit 15 never feed back
    // into the low 16, and the final cast drops them.
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Each byte enters at the top of the 16-bit register and is shifted out most significant
        // bit first.
        crc ^= static_cast<unsigned>(bytes[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
        {
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
        }
    }
    return static_cast<uint16_t>(crc);
}

TEST(SpdRecords, TheModulesOtherToolsNameAreShipped)
{
    std::vector<std::string> names;
    for (const auto& file : recordFiles())
    {
        names.push_back(file.filename());
    }
    EXPECT_THAT(names, IsSupersetOf({"ddr4-rdimm-samsung-32gb.spd",
                                     "ddr4-rdimm-micron-16gb.spd",
                                     "ddr3-rdimm-hynix-8gb.spd",
                                     "aep-intel-128gb.spd"}));
}

// The header ends with the texts the inventory publishes for the record.
TEST(SpdRecords, HeaderHoldsWhatTheDecodersGive)
{
    for (const auto& path : recordFiles())
    {
        SCOPED_TRACE(path.filename().string());
        const auto file = readSpdFile(path);
        // True for any parsed file, since each data line adds exactly 16 bytes or throws.
        EXPECT_EQ(file.bytes.size() % 16, 0U);
        const auto texts = inventoryTexts(file.bytes);
        ASSERT_GE(file.comments.size(), texts.size());
        // Only the last texts.size() comment lines are compared, in order; any comment lines
        // before them are free text.
        const std::vector<std::string> tail(file.comments.end() -
                                                static_cast<long>(texts.size()),
                                            file.comments.end());
        EXPECT_THAT(tail, ElementsAreArray(texts));
    }
}

// A DDR3 record is a whole JEDEC image whose CRC covers what byte 0 says.
TEST(SpdRecords, Ddr3RecordsCarryTheirCrc)
{
    int checked = 0;
    for (const auto& path : recordFiles())
    {
        const auto file = readSpdFile(path);
        // Records whose byte 2 is not 0x0B are skipped by this test.
        if (file.bytes.at(2) != 0x0B)
        {
            continue;
        }
        SCOPED_TRACE(path.filename().string());
        ASSERT_EQ(file.bytes.size(), 256U);
        // Bit 7 of byte 0 picks the CRC range: a first byte of 0x92 has it set, so 117 bytes are
        // covered, while 0x12 gives 126.
        const size_t covered = (file.bytes[0] & 0x80) != 0 ? 117 : 126;
        // The stored CRC is little-endian: 0x34 at byte 126 and 0x12 at byte 127 read as 0x1234.
        EXPECT_EQ(file.bytes[126] | (file.bytes[127] << 8),
                  jedecCrc(file.bytes, covered));
        ++checked;
    }
    // Fails if no DDR3 record is present, so the check cannot pass with nothing checked.
    EXPECT_GE(checked, 1);
}

TEST(SpdFile, ReadsCommentsAndBytes)
{
    const auto file = parseSpdText("# made by hand\n# Version: 1.1\n"
                                   "00: 00 01 02 03 04 05 06 07 08 09 0a 0b "
                                   "0c 0d 0e 0f\n"
                                   "010: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB "
                                   "FC FD FE FF\n",
                                   "test");
    EXPECT_THAT(file.comments,
                ElementsAreArray({"made by hand", "Version: 1.1"}));
    // Two lines of 16 bytes; index 0x1A is the eleventh byte of the second line, FA, which also
    // shows that the "010" offset was read as 16.
    ASSERT_EQ(file.bytes.size(), 32U);
    EXPECT_EQ(file.bytes[0x0B], 0x0B);
    EXPECT_EQ(file.bytes[0x1A], 0xFA);
}

TEST(SpdFile, RefusesWhatIsNotARecord)
{
    const std::string row = " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f";
    // The first case holds comments only, which reaches the "no data lines" error.
    const std::vector<std::string> malformed = {
        "# only a header\n",
        "00:" + row + "\n20:" + row + "\n", // offset skips a line
        "10:" + row + "\n",                 // does not start at 0
        "0:" + row + "\n",                  // one-digit offset
        "00: 00 01 02\n",                   // short line
        "00:" + row + " 10\n",              // 17 bytes
        "00: 0g" + row.substr(3) + "\n",    // not hexadecimal
        "00:" + row + "\n# late comment\n", // comment among the data
        "00 " + row + "\n",                 // no colon
    };
    for (const auto& text : malformed)
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseSpdText(text, "test"), std::runtime_error);
    }
}

TEST(SpdFile, DecodersNeedTheWholeRecord)
{
    // The threshold lies between 181 and 182 bytes; a zero-filled record of 182 passes and yields
    // all six texts.
    EXPECT_THROW(inventoryTexts(std::vector<uint8_t>(181)), std::runtime_error);
    EXPECT_EQ(inventoryTexts(std::vector<uint8_t>(182)).size(), 6U);
}

} // namespace
