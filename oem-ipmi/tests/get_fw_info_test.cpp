// Command 0x7D: request checks and reading versions from release files.
#include "bios/get_fw_info.hpp"
#include "decision_printers.hpp"
#include "exact_request.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

using ipmi::checkFirmwareInfoRequest;
using ipmi::findVersion;
using ipmi::FirmwareComponent;
using ipmi::readFirmwareVersion;
using ipmi::Rejection;
using oem_test::ExactRequest;
using namespace std::string_literals;

using Checked = std::variant<Rejection, FirmwareComponent>;
const Rejection lengthInvalid{0xC7, "Invalid Data Length"};
const Rejection outOfRange{0xC9, "Parameter out of range"};

TEST(FirmwareInfoTest, RequestChecks)
{
    // Only a length of exactly 1 passes, and length is checked before value, so {1, 0} is a length
    // error, not out of range. Byte 0 then names the component: 0 the BMC, 1 the CPLD.
    const std::vector<std::pair<std::vector<uint8_t>, Checked>> cases{
        {{}, lengthInvalid},
        {{0, 0}, lengthInvalid},
        {{1, 0}, lengthInvalid},
        {{0}, FirmwareComponent::bmc},
        {{1}, FirmwareComponent::cpld},
        {{2}, outOfRange},
        {{0xFF}, outOfRange},
    };
    for (const auto& [request, expected] : cases)
    {
        EXPECT_EQ(checkFirmwareInfoRequest(ExactRequest(request).bytes()),
                  expected)
            << request.size() << " bytes";
    }
    EXPECT_EQ(
        checkFirmwareInfoRequest({static_cast<const uint8_t*>(nullptr), 0}),
        Checked(lengthInvalid));
}

TEST(FirmwareInfoTest, AnyRequestGetsADocumentedAnswer)
{
    std::mt19937 random(0x7D);
    for (size_t length = 0; length <= oem_test::longestFuzzedRequest; ++length)
    {
        for (int round = 0; round < 50; ++round)
        {
            const auto request = oem_test::randomRequest(length, random);
            const auto checked = checkFirmwareInfoRequest(request.bytes());
            if (length != 1)
            {
                ASSERT_EQ(checked, Checked(lengthInvalid));
            }
            else if (request.bytes()[0] > 1)
            {
                ASSERT_EQ(checked, Checked(outOfRange));
            }
            else
            {
                // Valid bytes are cast directly to the enum, so FirmwareComponent's values must
                // stay 0 and 1.
                ASSERT_EQ(checked, Checked(static_cast<FirmwareComponent>(
                                       request.bytes()[0])));
            }
        }
    }
}

TEST(FirmwareInfoTest, FindsTheValueAfterTheFirstKey)
{
    struct Case
    {
        std::string file;
        size_t limit;
        std::string version;
    };
    // The result is up to `limit` characters after the first "VERSION_ID=", so "2.10.0-rc1-abc" is
    // cut to 12 as "2.10.0-rc1-a". Values run past newlines and keep quotes. A key inside
    // OTHER_VERSION_ID matches, and a NUL byte ends the search, so no key after it is found.
    const std::vector<Case> cases{
        {"NAME=bmc\nVERSION_ID=2.10.0-rc1-abc\nBUILD=1\n", 12, "2.10.0-rc1-a"},
        {"VERSION_ID=2\nBUILD=7\n", 9, "2\nBUILD=7"},
        {"VERSION_ID=1.2", 12, "1.2"},
        {"VERSION_ID=\"1.2\"\n", 12, "\"1.2\"\n"},
        {"OTHER_VERSION_ID=x\nVERSION_ID=y\n", 12, "x\nVERSION_ID"},
        {"VERSION_ID=1.2\0tail"s, 12, "1.2"},
        {"NAME=a\0VERSION_ID=3\n"s, 12, ""},
        {"VERSION=1.0\nID=x\n", 12, ""},
        {"VERSION_ID=", 12, ""},
        {"", 12, ""},
    };
    for (const auto& [file, limit, version] : cases)
    {
        EXPECT_EQ(findVersion(file, limit), version) << file;
    }
}

class ReleaseDirTest : public ::testing::Test
{
  protected:
    // Each test gets a fresh directory from mkdtemp, which replaces XXXXXX in place;
    // pattern.data() supplies the writable buffer this needs.
    ReleaseDirTest()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "release-XXXXXX")
                .string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = pattern;
    }
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    ~ReleaseDirTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void write(const std::string& name, const std::string& contents)
    {
        std::ofstream(dir / name, std::ios::binary) << contents;
    }

    std::filesystem::path dir;
};

TEST_F(ReleaseDirTest, ReadsEachComponentFromItsOwnFile)
{
    write("os-release", "ID=openbmc\nVERSION_ID=2.10.0-rc1-abc\n");
    write("cpld-release", "VERSION_ID=2\nBUILD=7\n");
    // Each component reads its own file, os-release for the BMC and cpld-release for the CPLD,
    // with the same 12-character cut as findVersion().
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::bmc), "2.10.0-rc1-a");
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::cpld), "2\nBUILD=7");
}

TEST_F(ReleaseDirTest, AMissingFileGivesAnEmptyVersion)
{
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::cpld), "");
}

TEST_F(ReleaseDirTest, AFileThatCannotBeReadIsAnError)
{
    // A directory in the file's place cannot be read as a file; that must give nullopt, unlike a
    // missing file's empty string.
    std::filesystem::create_directory(dir / "os-release");
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::bmc), std::nullopt);
}

// The 300-byte window counts from byte 0, and the value ends at whichever comes first: the
// window's end or the 12-character limit.
TEST_F(ReleaseDirTest, OnlyTheFirst300BytesAreSearched)
{
    // The key ends at byte 296: four characters of its value are read.
    write("os-release", std::string(285, '#') + "VERSION_ID=1.2.3.4.5\n");
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::bmc), "1.2.");

    // The key starts at byte 300.
    write("os-release", std::string(300, '#') + "VERSION_ID=1.2.3\n");
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::bmc), "");

    // The key's last character is byte 300.
    write("os-release", std::string(290, '#') + "VERSION_ID=1.2.3\n");
    // A key that runs past the window counts as absent, not as a key with an empty value.
    EXPECT_EQ(readFirmwareVersion(dir, FirmwareComponent::bmc), "");
}

} // namespace
