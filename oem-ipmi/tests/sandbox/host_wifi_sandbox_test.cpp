// Inside the sandbox: command 0xA0 through the IPMI daemon against the
// stand-in settings object of the host's Wi-Fi.
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"

#include <gtest/gtest.h>
#include <set>

namespace
{

using namespace oem_sandbox;

constexpr uint8_t getWifiConfig = 0xA0;
// Syslog priority 3, used to count ERR journal lines.
constexpr int err = 3;

class HostWifiTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetServices(); }

    // Writes the three texts that the answer carries, in the order Key, SSID, Security.
    static void configure(const std::string& key, const std::string& ssid,
                          const std::string& security)
    {
        setSetting(wifiConfPath, wifiConfInterface, "Key", "s", key);
        setSetting(wifiConfPath, wifiConfInterface, "SSID", "s", ssid);
        setSetting(wifiConfPath, wifiConfInterface, "Security", "s", security);
    }

    // Expects 0xFF with no data and one more `message` at ERR.
    static void expectRefused(const std::string& message)
    {
        const auto before = journalCount(message, err);
        EXPECT_EQ(execute(getWifiConfig, {}), (IpmiAnswer{0xFF, {}}));
        EXPECT_EQ(journalCount(message, err), before + 1);
    }
};

// Builds an expected answer: each text as one length byte then its bytes; e.g. {"k", "s"} gives
// {1, 'k', 1, 's'}; the cast keeps only the low byte of a length, so callers pass texts under 256
// bytes.
Bytes record(std::initializer_list<std::string> texts)
{
    Bytes bytes;
    for (const auto& text : texts)
    {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

TEST_F(HostWifiTest, TheExampleRecordThroughIpmitool)
{
    configure("12345678", "Lab1", "WPA2");
    // Key, then SSID, then Security, each preceded by its length.
    EXPECT_EQ(ipmitoolRaw(getWifiConfig, {}),
              (IpmiAnswer{0x00,
                          {0x08, '1', '2', '3', '4', '5', '6', '7', '8', 0x04,
                           'L', 'a', 'b', '1', 0x04, 'W', 'P', 'A', '2'}}));
}

TEST_F(HostWifiTest, EmptyTextsKeepTheirLengthBytes)
{
    // An empty text is sent as its lone length byte 0.
    configure("", "Lab1", "WPA2");
    EXPECT_EQ(
        execute(getWifiConfig, {}),
        (IpmiAnswer{0x00, {0, 4, 'L', 'a', 'b', '1', 4, 'W', 'P', 'A', '2'}}));
    configure("", "", "");
    EXPECT_EQ(execute(getWifiConfig, {}), (IpmiAnswer{0x00, {0, 0, 0}}));
}

TEST_F(HostWifiTest, TheRequestIsNotLookedAt)
{
    // The texts seeded by resetServices, since no configure runs here.
    const auto expected = record({"kelvo-host-key", "KelvoLab", "WPA2-PSK"});
    for (const Bytes& request :
         {Bytes{}, Bytes{0x01, 0x02, 0x03}, Bytes(255, 0xA0)})
    {
        SCOPED_TRACE(std::to_string(request.size()) + " bytes");
        EXPECT_EQ(execute(getWifiConfig, request),
                  (IpmiAnswer{0x00, expected}));
    }
    EXPECT_EQ(ipmitoolRaw(getWifiConfig, {0xFF, 0x00}),
              (IpmiAnswer{0x00, expected}));
}

TEST_F(HostWifiTest, ExtraPropertiesAndNonTextsDoNotDisturbTheRecord)
{
    configure("k", "s", "t");
    // Properties beyond the three, whatever their type, do not reach the answer.
    setSetting(wifiConfPath, wifiConfInterface, "Band", "s", "5GHz");
    setSetting(wifiConfPath, wifiConfInterface, "Channel", "u", "36");
    EXPECT_EQ(execute(getWifiConfig, {}),
              (IpmiAnswer{0x00, {1, 'k', 1, 's', 1, 't'}}));

    // A setting that is no text reads as an empty one.
    setSetting(wifiConfPath, wifiConfInterface, "SSID", "u", "7");
    // SSID typed "u" is sent as length 0 with no bytes.
    EXPECT_EQ(execute(getWifiConfig, {}),
              (IpmiAnswer{0x00, {1, 'k', 0, 1, 't'}}));
}

TEST_F(HostWifiTest, AMissingSettingSendsNothing)
{
    const std::string unreadable = "Error while reading wificonf properties";
    // Any one of the three missing makes the settings unreadable and the answer 0xFF.
    removeSetting(wifiConfPath, wifiConfInterface, "Security");
    expectRefused(unreadable);

    resetServices();
    removeSetting(wifiConfPath, wifiConfInterface, "Key");
    expectRefused(unreadable);
}

TEST_F(HostWifiTest, TextsOverTheLengthByteAreRefused)
{
    // 255 still fits in a length byte: 256 bytes for the key plus 2 each for "s" and "t" gives
    // 260.
    configure(std::string(255, 'k'), "s", "t");
    const auto answer = execute(getWifiConfig, {});
    EXPECT_EQ(answer.cc, 0x00);
    EXPECT_EQ(answer.data.size(), 255u + 1 + 1 + 1 + 1 + 1);

    // 300 and 256 bytes do not fit a length byte, so the whole answer is refused rather than cut
    // short.
    configure(std::string(300, 'k'), "s", "t");
    expectRefused("ipmiHostGetWIFIConfig: Wi-Fi settings too long");
    configure("k", "s", std::string(256, 't'));
    expectRefused("ipmiHostGetWIFIConfig: Wi-Fi settings too long");
}

// Every byte value that a D-Bus string can carry: 0x01-0x7F, then, in UTF-8
// sequences, every continuation byte (0x80-0xBF) and every lead byte
// (0xC2-0xF4). The others (0xC0, 0xC1, 0xF5-0xFF) never occur in UTF-8,
// which D-Bus strings must be.
TEST_F(HostWifiTest, TextsAreRelayedByteForByte)
{
    std::string ascii;
    for (int b = 0x01; b <= 0x7F; ++b)
    {
        ascii.push_back(static_cast<char>(b));
    }
    std::string continuations; // U+0080 to U+00BF: C2 80 to C2 BF
    for (int b = 0x80; b <= 0xBF; ++b)
    {
        continuations += {'\xC2', static_cast<char>(b)};
    }
    std::string leads;
    // Starts at 0xC3 because 0xC2 already appears among the continuations.
    for (int b = 0xC3; b <= 0xDF; ++b)
    {
        leads += {static_cast<char>(b), '\x80'};
    }
    for (int b = 0xE0; b <= 0xEF; ++b)
    {
        // 0xE0 needs a second byte of at least 0xA0 to form a valid UTF-8 sequence; the others
        // take 0x80.
        leads += {static_cast<char>(b), b == 0xE0 ? '\xA0' : '\x80', '\x80'};
    }
    for (int b = 0xF0; b <= 0xF4; ++b)
    {
        // 0xF0 needs a second byte of at least 0x90; 0xF1 to 0xF4 take 0x80, which keeps 0xF4
        // within U+10FFFF.
        leads +=
            {static_cast<char>(b), b == 0xF0 ? '\x90' : '\x80', '\x80', '\x80'};
    }
    std::set<uint8_t> used;
    for (const auto& text : {ascii, continuations, leads})
    {
        used.insert(text.begin(), text.end());
    }
    std::set<uint8_t> utf8Bytes;
    for (int b = 0x01; b <= 0xF4; ++b)
    {
        if (b != 0xC0 && b != 0xC1)
        {
            utf8Bytes.insert(static_cast<uint8_t>(b));
        }
    }
    // Checks that the three texts cover exactly the UTF-8 bytes before any command is sent.
    ASSERT_EQ(used, utf8Bytes);

    configure(ascii, continuations, leads);
    // The daemon and ipmitool both return each byte unchanged.
    EXPECT_EQ(execute(getWifiConfig, {}),
              (IpmiAnswer{0x00, record({ascii, continuations, leads})}));
    EXPECT_EQ(ipmitoolRaw(getWifiConfig, {}),
              (IpmiAnswer{0x00, record({ascii, continuations, leads})}));
}

TEST_F(HostWifiTest, AnErrorReplyIsAnswered)
{
    // GetAll fails once, so the answer is 0xFF with the GetAll error message.
    injectError(propertiesInterface, "GetAll",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    expectRefused("GetAll method call error at wificonf");
}

} // namespace
