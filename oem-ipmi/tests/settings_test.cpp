// The settings read shared by the security and Wi-Fi handlers: which failed
// calls leave a handler, and what a reply gives, against a settings service
// on a private bus.
#include "bus/server.hpp"
#include "frame/dbus.hpp"
#include "frame/settings.hpp"
#include "support/private_bus.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

using ipmi::SettingsFault;
using ipmi::SettingsProperties;
using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;

// One classification row: a D-Bus error name and whether noSettingsObjectAnswered must take it to
// mean no object answered.
struct NameCase
{
    std::string errorName;
    bool noAnswer;
};

class NoSettingsObjectAnsweredCase : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NoSettingsObjectAnsweredCase, Classifies)
{
    // Builds an error reply carrying the row's name and a fixed text, so the result depends on the
    // name alone.
    const auto error = bus::Error::reply(GetParam().errorName, "for the test");
    EXPECT_EQ(ipmi::noSettingsObjectAnswered(error), GetParam().noAnswer);
}

// Names of absence, timeout and disconnection count as no answer, while an answering service's
// errors do not; the OpenBMC Timeout is false though the D-Bus Timeout is true, so the whole name
// decides, not its last part.
INSTANTIATE_TEST_SUITE_P(
    Names, NoSettingsObjectAnsweredCase,
    ::testing::Values(
        NameCase{"org.freedesktop.DBus.Error.ServiceUnknown", true},
        NameCase{"org.freedesktop.DBus.Error.NameHasNoOwner", true},
        NameCase{"org.freedesktop.DBus.Error.NoReply", true},
        NameCase{"org.freedesktop.DBus.Error.Timeout", true},
        NameCase{"org.freedesktop.DBus.Error.TimedOut", true},
        NameCase{"org.freedesktop.DBus.Error.Disconnected", true},
        NameCase{"org.freedesktop.DBus.Error.UnknownObject", true},
        NameCase{"org.freedesktop.DBus.Error.UnknownInterface", true},
        NameCase{"org.freedesktop.DBus.Error.UnknownMethod", false},
        NameCase{"org.freedesktop.DBus.Error.AccessDenied", false},
        NameCase{"org.freedesktop.DBus.Error.Failed", false},
        NameCase{"xyz.openbmc_project.Common.Error.InternalFailure", false},
        NameCase{"xyz.openbmc_project.Common.Error.Timeout", false}),
    [](const auto& info)
    {
        // Gtest parameter names allow only letters, digits and underscores, so the dots become
        // underscores.
        auto name = info.param.errorName;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

constexpr auto settingsPath = "/xyz/openbmc_project/test/settings";
constexpr auto settingsInterface = "xyz.openbmc_project.Test.Settings";
// Paths at which the settings service answers GetAll on its own terms.
constexpr auto refusingPath = "/xyz/openbmc_project/test/refusing";
constexpr auto vanishingPath = "/xyz/openbmc_project/test/vanishing";
constexpr auto oddPath = "/xyz/openbmc_project/test/odd";

// A settings service with one object whose properties have several types,
// and paths whose GetAll gets an error reply (InternalFailure, or NoReply as
// the bus would send it) or a reply that is no dictionary.
struct FakeSettings
{
    explicit FakeSettings(bus::Bus& bus)
        : object(bus, settingsPath, settingsInterface),
          filter(bus, [](bus::Message& call) { return answer(call); })
    {
        object.addProperty<std::string>("Text", [] { return "kept as is"; });
        object.addProperty<bool>("Flag", [] { return true; });
        object.addProperty<uint32_t>("Count", [] { return 7u; });
        object.addProperty<std::vector<std::string>>(
            "Names", [] { return std::vector<std::string>{"a"}; });
        object.publish();
        bus.requestName(ipmi::settingsService);
    }

    static bool answer(bus::Message& call)
    {
        if (call.member() != "GetAll")
        {
            return false;
        }
        if (call.path() == refusingPath)
        {
            call.replyError("xyz.openbmc_project.Common.Error.InternalFailure",
                            "refused for the test");
            return true;
        }
        if (call.path() == vanishingPath)
        {
            call.replyError("org.freedesktop.DBus.Error.NoReply",
                            "gone for the test");
            return true;
        }
        if (call.path() == oddPath)
        {
            // Replies with a single string rather than a property dictionary, which readSettings
            // must report as unreadable.
            bus::check(sd_bus_reply_method_return(call.get(), "s", "odd"),
                       "sd_bus_reply_method_return");
            return true;
        }
        // Any other GetAll goes on unanswered here, so an unknown path gets UnknownObject, as
        // NoObjectAnsweringIsThrown expects.
        return false;
    }

    bus::Interface object;
    bus::Filter filter;
};

class ReadSettingsTest : public ::testing::Test
{
  protected:
    // readSettings uses the global ipmi::dbus, so each test points it at its own private daemon
    // and TearDown empties it again.
    void SetUp() override { ipmi::dbus = daemon.connect(); }
    void TearDown() override { ipmi::dbus = bus::Bus{}; }

    // Starts FakeSettings on a serving thread connected to the daemon; tests that skip this have
    // no owner of the settings service name.
    void serveSettings()
    {
        server.emplace(daemon.address(), [](bus::Bus& bus)
                       { return std::make_shared<FakeSettings>(bus); });
    }

    // Passes only when readSettings throws a bus::Error of exactly errorName; a returned value
    // counts as a failure.
    static void expectThrown(const std::string& path,
                             const std::string& errorName)
    {
        try
        {
            ipmi::readSettings(path, settingsInterface);
            ADD_FAILURE() << "nothing thrown for " << path;
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), errorName) << path;
        }
    }

    PrivateBusDaemon daemon;
    std::optional<ServingThread> server;
};

// Only string and bool properties are read; a uint32 and a string array come back as monostate
// under their own names.
TEST_F(ReadSettingsTest, PropertiesOfOtherTypesReadAsMonostate)
{
    serveSettings();
    EXPECT_EQ(ipmi::readSettings(settingsPath, settingsInterface),
              ipmi::SettingsReply(
                  SettingsProperties{{"Text", std::string("kept as is")},
                                     {"Flag", true},
                                     {"Count", std::monostate{}},
                                     {"Names", std::monostate{}}}));
}

// InternalFailure from the service comes back as errorReply rather than thrown, unlike the NoReply
// below.
TEST_F(ReadSettingsTest, TheServicesOwnErrorIsAnErrorReply)
{
    serveSettings();
    EXPECT_EQ(ipmi::readSettings(refusingPath, settingsInterface),
              ipmi::SettingsReply(SettingsFault::errorReply));
}

TEST_F(ReadSettingsTest, AReplyOfAnotherShapeIsUnreadable)
{
    serveSettings();
    EXPECT_EQ(ipmi::readSettings(oddPath, settingsInterface),
              ipmi::SettingsReply(SettingsFault::unreadable));
}

// A NoReply error and an unknown object both throw, carrying the bus's error name.
TEST_F(ReadSettingsTest, NoObjectAnsweringIsThrown)
{
    serveSettings();
    expectThrown(vanishingPath, "org.freedesktop.DBus.Error.NoReply");
    expectThrown("/xyz/openbmc_project/test/none",
                 "org.freedesktop.DBus.Error.UnknownObject");
}

// Without serveSettings nobody owns the service name, so the call throws ServiceUnknown.
TEST_F(ReadSettingsTest, NoServiceIsThrown)
{
    expectThrown(settingsPath, "org.freedesktop.DBus.Error.ServiceUnknown");
}

} // namespace
