// Commands 0x79 and 0x7E: the intrusion action, the reading of the
// intrusion settings and the decisions on them.
#include "security/get_chassis_intrusion_clear_req_action.hpp"
#include "security/intrusion_action.hpp"
#include "security/intrusion_settings.hpp"
#include "security/set_chassis_intrusion_status.hpp"
#include "settings_printers.hpp"

#include <gtest/gtest.h>

namespace
{

using ipmi::IntrusionAction;
using ipmi::IntrusionReaction;
using ipmi::IntrusionSettings;
using ipmi::SettingsFailure;
using ipmi::SettingsFault;
using ipmi::SettingsProperties;
using ipmi::SettingsReply;

// The three full D-Bus names of the intrusion actions. Only these exact strings convert.
const std::string ignoreText =
    "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore";
const std::string preventBootText =
    "xyz.openbmc_project.Chassis.Intrusion.Action.PreventBoot";
const std::string powerOffText =
    "xyz.openbmc_project.Chassis.Intrusion.Action.PowerOff";

// The enumerators' integer values 0, 1 and 2 matter because clearReqActionResponse sends them as
// the action byte.
TEST(IntrusionActionTest, ConvertsTheDBusForms)
{
    EXPECT_EQ(ipmi::convertActionFromString(ignoreText),
              IntrusionAction::ignore);
    EXPECT_EQ(ipmi::convertActionFromString(preventBootText),
              IntrusionAction::preventBoot);
    EXPECT_EQ(ipmi::convertActionFromString(powerOffText),
              IntrusionAction::powerOff);
    EXPECT_EQ(int(IntrusionAction::ignore), 0);
    EXPECT_EQ(int(IntrusionAction::preventBoot), 1);
    EXPECT_EQ(int(IntrusionAction::powerOff), 2);
}

TEST(IntrusionActionTest, AnyOtherTextThrows)
{
    // Every one of these texts must throw std::invalid_argument. That covers an empty text, short
    // names, a trailing space, a different letter case and a name outside the three.
    for (const std::string& text : std::vector<std::string>{
             "", "Ignore", "PowerOff", ignoreText + " ",
             "xyz.openbmc_project.Chassis.Intrusion.Action.poweroff",
             "xyz.openbmc_project.Chassis.Intrusion.Action.Reboot"})
    {
        EXPECT_THROW(ipmi::convertActionFromString(text), std::invalid_argument)
            << text;
    }
}

using Interpreted = std::variant<IntrusionSettings, SettingsFailure>;

// The two failures interpretIntrusionSettings can answer with. Both a fault and a badly typed or
// missing property produce one of them.
const SettingsFailure errorReply{
    "GetAll method call error at Intrusion Status"};
const SettingsFailure unreadable{"Error while reading Intrusion properties"};

struct SettingsCase
{
    // The expected result is either the decoded settings or a SettingsFailure.
    const char* name;
    SettingsReply reply;
    Interpreted expected;
};

class IntrusionSettingsCase : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(IntrusionSettingsCase, Interprets)
{
    EXPECT_EQ(ipmi::interpretIntrusionSettings(GetParam().reply),
              GetParam().expected);
}

// Always includes "Status" as "Normal". The other two properties may be given in any type, so each
// can be made wrong in its own case.
SettingsProperties intrusion(ipmi::SettingValue clearRequest,
                             ipmi::SettingValue action)
{
    return {{"Status", std::string("Normal")},
            {"ClearRequest", clearRequest},
            {"Action", action}};
}

// Only "ClearRequest" as a boolean and "Action" as a string are read. If either one is missing or
// has another type, the result is unreadable.
INSTANTIATE_TEST_SUITE_P(
    Replies, IntrusionSettingsCase,
    ::testing::Values(
        SettingsCase{"Pending", intrusion(true, preventBootText),
                     IntrusionSettings{true, IntrusionAction::preventBoot}},
        SettingsCase{"None", intrusion(false, powerOffText),
                     IntrusionSettings{false, IntrusionAction::powerOff}},
        // "Status" is never read: any type, or none, will do.
        SettingsCase{"StatusNotRead",
                     SettingsProperties{{"ClearRequest", false},
                                        {"Action", ignoreText},
                                        {"Status", std::monostate{}}},
                     IntrusionSettings{false, IntrusionAction::ignore}},
        SettingsCase{"ErrorReply", SettingsFault::errorReply, errorReply},
        SettingsCase{"Unreadable", SettingsFault::unreadable, unreadable},
        SettingsCase{"ClearRequestMissing",
                     SettingsProperties{{"Action", ignoreText}}, unreadable},
        SettingsCase{"ActionMissing",
                     SettingsProperties{{"ClearRequest", true}}, unreadable},
        SettingsCase{"BooleanAction", intrusion(false, true), unreadable},
        SettingsCase{"StringClearRequest",
                     intrusion(std::string("true"), ignoreText), unreadable},
        SettingsCase{"OtherTypeAction", intrusion(false, std::monostate{}),
                     unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// A well-typed "Action" whose text is not one of the three names is not turned into a failure. The
// std::invalid_argument from the conversion passes straight out of interpretIntrusionSettings.
TEST(IntrusionSettingsTest, AnUnknownActionThrows)
{
    EXPECT_THROW(ipmi::interpretIntrusionSettings(
                     intrusion(false, std::string("Action.Shutdown"))),
                 std::invalid_argument);
}

// Only sdbusplus's refusal of a name outside the enumeration is answered
// with the full name; any other refusal stays the failure it is.
TEST(IntrusionStatusTest, OnlyAnInvalidEnumStringFallsBackToTheFullName)
{
    // Builds a bus::Error reply with the given error name, so each refusal differs only in that
    // name.
    const auto refused = [](const char* name)
    { return bus::Error::reply(name, "refused for the test"); };
    const auto invalidEnum =
        refused("xyz.openbmc_project.sdbusplus.Error.InvalidEnumString");
    // On InvalidEnumString, the short status is prefixed with
    // "xyz.openbmc_project.Chassis.Intrusion.Status.". For example, "Normal" becomes
    // "xyz.openbmc_project.Chassis.Intrusion.Status.Normal".
    EXPECT_EQ(ipmi::typedStatusFallback("HardwareIntrusion", invalidEnum),
              "xyz.openbmc_project.Chassis.Intrusion.Status.HardwareIntrusion");
    EXPECT_EQ(ipmi::typedStatusFallback("Normal", invalidEnum),
              "xyz.openbmc_project.Chassis.Intrusion.Status.Normal");
    // Other errors give std::nullopt, including ones whose names also speak of an invalid
    // argument.
    for (const char* other :
         {"xyz.openbmc_project.Common.Error.InternalFailure",
          "xyz.openbmc_project.Common.Error.InvalidArgument",
          "org.freedesktop.DBus.Error.InvalidArgs",
          "org.freedesktop.DBus.Error.UnknownProperty"})
    {
        EXPECT_EQ(
            ipmi::typedStatusFallback("HardwareIntrusion", refused(other)),
            std::nullopt)
            << other;
    }
}

struct ReportCase
{
    const char* name;
    uint8_t state;
    IntrusionSettings settings;
    // std::nullopt means the report calls for no reaction at all.
    std::optional<IntrusionReaction> expected;
};

class IntrusionReportCase : public ::testing::TestWithParam<ReportCase>
{
};

TEST_P(IntrusionReportCase, Decides)
{
    const auto& c = GetParam();
    EXPECT_EQ(ipmi::decideIntrusionReport(c.state, c.settings), c.expected);
}

// Only state 1 with no clear request pending yields a reaction, and its boolean is true only for
// powerOff. A pending clear request suppresses even a power-off, and states 0, 2 and 255 never
// react.
INSTANTIATE_TEST_SUITE_P(
    Reports, IntrusionReportCase,
    ::testing::Values(
        ReportCase{
            "Ignore",
            1,
            {false, IntrusionAction::ignore},
            IntrusionReaction{"[BIOSMsg] Chassis Intrusion Detected. Ignored.",
                              false}},
        ReportCase{"PreventBoot",
                   1,
                   {false, IntrusionAction::preventBoot},
                   IntrusionReaction{"[BIOSMsg] Chassis Intrusion Detected. "
                                     "Preventing Boot to host.",
                                     false}},
        ReportCase{"PowerOff",
                   1,
                   {false, IntrusionAction::powerOff},
                   IntrusionReaction{"[BIOSMsg] Chassis Intrusion Detected. "
                                     "Powering Off the host.",
                                     true}},
        ReportCase{
            "ClearPending", 1, {true, IntrusionAction::powerOff}, std::nullopt},
        ReportCase{
            "State0", 0, {false, IntrusionAction::powerOff}, std::nullopt},
        ReportCase{
            "State2", 2, {false, IntrusionAction::powerOff}, std::nullopt},
        ReportCase{
            "State255", 255, {false, IntrusionAction::ignore}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The response's first byte is 1 or 0 for the clear request, and its second byte is the action's
// enumerator value. For example, {false, powerOff} gives {0, 2}.
TEST(ClearReqActionResponseTest, ClearRequestThenActionValue)
{
    using Response = std::array<uint8_t, 2>;
    EXPECT_EQ(
        ipmi::clearReqActionResponse({true, IntrusionAction::preventBoot}),
        (Response{1, 1}));
    EXPECT_EQ(ipmi::clearReqActionResponse({false, IntrusionAction::powerOff}),
              (Response{0, 2}));
    EXPECT_EQ(ipmi::clearReqActionResponse({true, IntrusionAction::ignore}),
              (Response{1, 0}));
}

} // namespace
