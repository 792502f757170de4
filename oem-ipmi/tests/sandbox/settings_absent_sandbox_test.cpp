// Inside a sandbox of its own: the commands that read the settings service
// once that service has stopped for good. The failure leaves each handler,
// and the IPMI daemon answers 0xFF and goes on serving.
#include "sandbox_clients.hpp"
#include "support/command.hpp"
#include "support/private_bus.hpp"

#include <signal.h>

#include <gtest/gtest.h>

namespace
{

using namespace oem_sandbox;
using testing_support::busctlJson;

bool settingsOwned()
{
    return busctlJson({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus", "NameHasOwner", "s",
                       "xyz.openbmc_project.Settings"})["data"][0];
}

// Stops the stand-in services process, which owns the settings service's
// name, and waits until the name is gone.
void stopSettingsService()
{
    const pid_t pid =
        busctlJson({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                    "xyz.openbmc_project.Settings"})["data"][0];
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testing_support::waitUntil([] { return !settingsOwned(); }));
}

TEST(SettingsAbsentTest, EachSettingsCommandLeavesItsHandler)
{
    stopSettingsService();
    const std::vector<std::pair<uint8_t, Bytes>> requests{
        {0x80, {1}}, {0x79, {1}}, {0x7E, {}}, {0xA0, {}}};
    for (const auto& [cmd, request] : requests)
    {
        SCOPED_TRACE("command " + std::to_string(cmd));
        const auto errors = daemonErrorCount();
        const auto logBefore = daemonLog();
        EXPECT_EQ(execute(cmd, request), (IpmiAnswer{0xFF, {}}));
        EXPECT_EQ(ipmitoolRaw(cmd, request), (IpmiAnswer{0xFF, {}}));
        // Two exceptions reported by the daemon, and no handler message.
        EXPECT_EQ(daemonErrorCount(), errors + 2);
        EXPECT_NE(daemonLog()
                      .substr(logBefore.size())
                      .find("org.freedesktop.DBus.Error.ServiceUnknown"),
                  std::string::npos);
    }
    // The daemon goes on serving commands that need no settings.
    EXPECT_EQ(execute(0x81, {}), (IpmiAnswer{0xC1, {}}));
    EXPECT_EQ(ipmitoolRaw(0x7D, {0}).cc, 0x00);
}

} // namespace
