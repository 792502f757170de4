// Seeds: typed JSON values, sections and their defaults, the default file.
#include "names.hpp"
#include "seed.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

using standin::Value;
using Json = nlohmann::json;

// Builds the form valueFromJson expects, for example typed("u", 3) gives {"type":"u","value":3}.
Json typed(const std::string& type, const Json& value)
{
    return {{"type", type}, {"value", value}};
}

TEST(SeedValueTest, TypedValuesTakeTheAlternativeOfTheirSignature)
{
    struct Case
    {
        Json typed;
        Value expected;
    };
    // Most cases sit on the edge of their type's range, such as 255 for "y", -32768 for "n" and
    // the largest uint64 for "t". The "d" case with the JSON integer 3 shows that a double accepts
    // an integer and gives 3.0.
    const std::vector<Case> cases{
        {typed("b", true), true},
        {typed("y", 255), uint8_t{255}},
        {typed("n", -32768), int16_t{-32768}},
        {typed("q", 65535), uint16_t{65535}},
        {typed("i", -7), int32_t{-7}},
        {typed("u", 4294967295u), uint32_t{4294967295u}},
        {typed("x", -9000000000), int64_t{-9000000000}},
        {typed("t", 18446744073709551615u), uint64_t{18446744073709551615u}},
        {typed("d", 2.5), 2.5},
        {typed("d", 3), 3.0},
        {typed("s", "text"), std::string("text")},
        {typed("o", "/a/b"), bus::ObjectPath{"/a/b"}},
        {typed("as", Json::array({"x", "y"})),
         std::vector<std::string>{"x", "y"}},
        {typed("ay", Json::array({0, 255})), std::vector<uint8_t>{0, 255}},
        {typed("a{ss}", {{"k", "v"}}),
         std::map<std::string, std::string>{{"k", "v"}}},
    };
    for (const auto& c : cases)
    {
        // SCOPED_TRACE prints the input JSON with any failing expectation, so the failing case can
        // be identified.
        SCOPED_TRACE(c.typed.dump());
        auto value = standin::valueFromJson(c.typed);
        EXPECT_EQ(value, c.expected);
        // Comparing against the input's type string checks the round trip. "d" given the integer 3
        // still reports "d", because the alternative held is double.
        EXPECT_EQ(standin::signatureOf(value), c.typed.at("type"));
    }
}

TEST(SeedValueTest, WrongValuesAreRefusedWithTheReason)
{
    struct Case
    {
        Json typed;
        std::string reason;
    };
    // A reason is matched as a substring. For example, 256 is one past uint8's maximum of 255, and
    // -1 does not fit uint16. 1.5 is not an integer and 1 is not a boolean. "(ii)" and "a{sv}"
    // have no matching alternative. The last two inputs lack the {"type", "value"} shape.
    const std::vector<Case> cases{
        {typed("y", 256), "out of range"},
        {typed("q", -1), "out of range"},
        {typed("i", 1.5), "expected an integer"},
        {typed("b", 1), "expected a boolean"},
        {typed("s", false), "expected a string"},
        {typed("o", "relative/path"), "invalid object path"},
        {typed("ay", Json::array({1, 300})), "out of range"},
        {typed("as", Json::array({1})), "expected a string"},
        {typed("a{ss}", Json::array()), "expected an object"},
        {typed("(ii)", Json::array({1, 2})), "unsupported type '(ii)'"},
        {typed("a{sv}", Json::object()), "unsupported type"},
        {{{"type", "s"}}, "expected {\"type\""},
        {"plain", "expected {\"type\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed.dump());
        try
        {
            standin::valueFromJson(c.typed);
            // Reaching this line means no exception was thrown, and that counts as a failure.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            // The full message is streamed on failure so a mismatch shows the actual reason.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << e.what();
        }
    }
}

// With no sections, the only object is the chassis and the only unit is the hard power-off target.
TEST(SeedTest, AnEmptySeedHasAPoweredOnChassisAndTheHardPowerOffUnit)
{
    auto seed = standin::parseSeed(Json::object());
    // Exactly one object: with no settings section, no settings objects are created.
    ASSERT_EQ(seed.objects.size(), 1u);
    const auto& chassis = seed.objects.at(standin::path::chassis);
    EXPECT_EQ(chassis.service, standin::service::chassis);
    EXPECT_EQ(
        chassis.interfaces.at(standin::interface::chassis),
        (standin::Properties{{"CurrentPowerState",
                              {std::string(standin::chassisPowerOn), true}}}));
    EXPECT_EQ(seed.units,
              std::vector<std::string>{"obmc-chassis-hard-poweroff@0.target"});
}

// A section replaces its default rather than merging with it. The chassis property becomes the
// bool true here, and the units list loses the hard power-off target.
TEST(SeedTest, SectionsReplaceTheDefaults)
{
    auto seed = standin::parseSeed({
        {"settings", {{"/a/b", {{"x.Y", {{"P", typed("u", 3)}}}}}}},
        {"chassis", {{"CurrentPowerState", typed("b", true)}}},
        {"units", Json::array({"one.target"})},
    });
    // Objects from the settings section belong to the settings service.
    EXPECT_EQ(seed.objects.at("/a/b").service, standin::service::settings);
    EXPECT_EQ(seed.objects.at("/a/b").interfaces.at("x.Y").at("P").value,
              Value{uint32_t{3}});
    EXPECT_EQ(seed.objects.at(standin::path::chassis)
                  .interfaces.at(standin::interface::chassis)
                  .at("CurrentPowerState")
                  .value,
              Value{true});
    EXPECT_EQ(seed.units, std::vector<std::string>{"one.target"});
}

TEST(SeedTest, MalformedSeedsAreRefusedNamingTheItem)
{
    struct Case
    {
        Json seed;
        std::string reason;
    };
    // Errors name where they occurred. The property case prefixes path, interface and name ("/a
    // x.Y P: ") to the valueFromJson message. org.freedesktop.DBus.Properties is refused as an
    // interface name even though its syntax is valid.
    const std::vector<Case> cases{
        {Json::array(), "seed: expected a JSON object"},
        {{{"settings", 1}}, "settings: expected a JSON object"},
        {{{"settings", {{"relative", {{"x.Y", Json::object()}}}}}},
         "Invalid object path 'relative'"},
        {{{"settings", {{"/a", {{"bad", Json::object()}}}}}},
         "Invalid interface name 'bad'"},
        {{{"settings",
           {{"/a", {{"org.freedesktop.DBus.Properties", Json::object()}}}}}},
         "Invalid interface name"},
        {{{"settings", {{"/a", {{"x.Y", {{"P", typed("y", -1)}}}}}}}},
         "/a x.Y P: integer out of range"},
        {{{"chassis", {{"bad-name", typed("s", "")}}}},
         "Invalid property name 'bad-name'"},
        {{{"units", "one.target"}}, "units: expected a JSON array"},
        {{{"units", Json::array({1})}}, "units: expected unit names"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed.dump());
        try
        {
            standin::parseSeed(c.seed);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << e.what();
        }
    }
}

TEST(SeedTest, TheDefaultSeedFileHoldsTheSettingsObjects)
{
    // STANDIN_DEFAULT_SEED holds the path of the default seed file.
    auto seed = standin::loadSeed(STANDIN_DEFAULT_SEED);
    // The lookups use .at, so a missing path, interface or property throws and fails the test
    // instead of reading an empty value.
    auto property = [&](const std::string& path, const std::string& interface,
                        const std::string& name)
    { return seed.objects.at(path).interfaces.at(interface).at(name).value; };
    EXPECT_EQ(property("/xyz/openbmc_project/control/host0/TPMEnable",
                       "xyz.openbmc_project.Control.TPM.Policy", "TPMEnable"),
              Value{false});
    constexpr auto intrusion = "/xyz/openbmc_project/Chassis/Intrusion";
    constexpr auto intrusionInterface = "xyz.openbmc_project.Chassis.Intrusion";
    EXPECT_EQ(property(intrusion, intrusionInterface, "Status"),
              Value{std::string("Normal")});
    EXPECT_EQ(property(intrusion, intrusionInterface, "ClearRequest"),
              Value{false});
    EXPECT_EQ(property(intrusion, intrusionInterface, "Action"),
              Value{std::string(
                  "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore")});
    // For the WifiConf properties only the type is checked, not the contents.
    for (const auto* name : {"Key", "SSID", "Security"})
    {
        EXPECT_TRUE(std::holds_alternative<std::string>(
            property("/xyz/openbmc_project/control/network/hostwificonf",
                     "xyz.openbmc_project.Network.WifiConf", name)))
            << name;
    }
    EXPECT_EQ(seed.units,
              std::vector<std::string>{"obmc-chassis-hard-poweroff@0.target"});
}

TEST(SeedTest, AnUnreadableSeedFileIsAnError)
{
    // An unreadable file throws std::runtime_error, unlike the std::invalid_argument that parse
    // errors raise.
    EXPECT_THROW(standin::loadSeed("/nonexistent/seed.json"),
                 std::runtime_error);
}

} // namespace
