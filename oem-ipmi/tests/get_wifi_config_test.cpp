// Command 0xA0: the length-prefixed Wi-Fi settings record.
#include "hostwifi/get_wifi_config.hpp"
#include "settings_printers.hpp"

#include <gtest/gtest.h>

namespace
{

using ipmi::SettingsFailure;
using ipmi::SettingsFault;
using ipmi::SettingsProperties;
using ipmi::SettingsReply;
using Bytes = std::vector<uint8_t>;
using Answer = std::variant<Bytes, SettingsFailure>;

// The three failure texts decideWifiConfig may answer with instead of a record.
const SettingsFailure errorReply{"GetAll method call error at wificonf"};
const SettingsFailure unreadable{"Error while reading wificonf properties"};
const SettingsFailure tooLong{"ipmiHostGetWIFIConfig: Wi-Fi settings too long"};

// Builds the three properties the record is made from. Each may hold any SettingValue type, so the
// cases can give non-strings as well.
SettingsProperties wifi(ipmi::SettingValue key, ipmi::SettingValue ssid,
                        ipmi::SettingValue security)
{
    return {{"Key", key}, {"SSID", ssid}, {"Security", security}};
}

// Every byte value but zero, in one text of 255 bytes.
std::string everyByte()
{
    std::string text;
    // Counting from 1 to 255 gives 255 distinct bytes, which leaves out zero. Its length, 255, is
    // the largest that one length byte can hold.
    for (int b = 1; b <= 255; ++b)
    {
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// Prefixes each text with its size as one byte. For example, {"ab", "c"} gives {2, 'a', 'b', 1,
// 'c'}. The cast keeps only the low byte of the size, so this helper is used only for texts of at
// most 255 bytes.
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

struct Case
{
    // The expected answer is either the record bytes or a SettingsFailure.
    const char* name;
    SettingsReply settings;
    Answer expected;
};

class WifiConfigCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(WifiConfigCase, Answers)
{
    // decideWifiConfig takes only the settings read's result; there is no request to check.
    EXPECT_EQ(ipmi::decideWifiConfig(GetParam().settings), GetParam().expected);
}

// The record always runs Key, SSID, Security, in that order, whatever order the properties are
// held in. A value that is not a string is written as an empty text (length 0), and extra
// properties are not read. Any text of 256 bytes or more fails the whole record with tooLong. A
// missing Key or Security property makes the reply unreadable.
INSTANTIATE_TEST_SUITE_P(
    Settings, WifiConfigCase,
    ::testing::Values(
        Case{"Example",
             wifi(std::string("12345678"), std::string("Lab1"),
                  std::string("WPA2")),
             Bytes{8, '1', '2', '3', '4', '5', '6', '7', '8', 4, 'L', 'a', 'b',
                   '1', 4, 'W', 'P', 'A', '2'}},
        Case{"EmptyKey",
             wifi(std::string(), std::string("Lab1"), std::string("WPA2")),
             Bytes{0, 4, 'L', 'a', 'b', '1', 4, 'W', 'P', 'A', '2'}},
        Case{"AllEmpty", wifi(std::string(), std::string(), std::string()),
             Bytes{0, 0, 0}},
        Case{"NotStringsReadEmpty",
             wifi(true, std::monostate{}, std::string("WPA2")),
             Bytes{0, 0, 4, 'W', 'P', 'A', '2'}},
        Case{"ExtraPropertiesIgnored",
             SettingsProperties{{"Key", std::string("k")},
                                {"SSID", std::string("s")},
                                {"Security", std::string("t")},
                                {"Band", std::string("5GHz")},
                                {"Enabled", true}},
             Bytes{1, 'k', 1, 's', 1, 't'}},
        Case{"EveryByteAtTheLongestLength",
             wifi(everyByte(), everyByte(), everyByte()),
             record({everyByte(), everyByte(), everyByte()})},
        Case{"KeyTooLong",
             wifi(std::string(256, 'k'), std::string(), std::string()),
             tooLong},
        Case{"SecurityTooLong",
             wifi(std::string(), std::string(), std::string(300, 't')),
             tooLong},
        Case{"ErrorReply", SettingsFault::errorReply, errorReply},
        Case{"Unreadable", SettingsFault::unreadable, unreadable},
        Case{"SecurityMissing",
             SettingsProperties{{"Key", std::string("k")},
                                {"SSID", std::string("s")}},
             unreadable},
        Case{"KeyMissing",
             SettingsProperties{{"SSID", std::string("s")},
                                {"Security", std::string("t")}},
             unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
