// Inside the sandbox: the commands that read the settings service when no
// settings object answers, or only after the default call time-out. The
// failure leaves the handler, the IPMI daemon answers 0xFF and goes on
// serving, and nothing after the read happens: above all no power-off.
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using namespace oem_sandbox;

struct Handler
{
    const char* name;
    uint8_t cmd;
    Bytes request;
    // Settings under which a read taken as success would change something.
    std::function<void()> prepare;
    IpmiAnswer whenServed;
};

const std::vector<Handler> handlers{
    {"0x80",
     0x80,
     {1},
     [] {
         setSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable", "b",
                    "true");
     },
     {0x00, {}}},
    {"0x79",
     0x79,
     {1},
     []
     {
         setSetting(intrusionPath, intrusionInterface, "Action", "s",
                    powerOffAction);
     },
     {0x00, {}}},
    {"0x7E",
     0x7E,
     {},
     [] {
         setSetting(intrusionPath, intrusionInterface, "ClearRequest", "b",
                    "true");
     },
     {0x00, {1, 0}}},
    {"0xA0",
     0xA0,
     {},
     [] { setSetting(wifiConfPath, wifiConfInterface, "Key", "s", ""); },
     {0x00,
      {0, 8, 'K', 'e', 'l', 'v', 'o', 'L', 'a', 'b', 8, 'W', 'P', 'A', '2', '-',
       'P', 'S', 'K'}}},
};

class SettingsFaultTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetServices(); }

    // After a request that failed at the read: only the read reached the
    // stand-ins, the host is on, and the daemon reported one exception that
    // names `failure`. The same request is then served normally.
    static void expectNothingAfterTheRead(const Handler& handler,
                                          size_t firstCall, size_t daemonErrors,
                                          const std::string& logBefore,
                                          const std::string& failure)
    {
        EXPECT_EQ(membersOf(callsFrom(firstCall)),
                  std::vector<std::string>{"GetAll"});
        EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
        EXPECT_EQ(chassisPowerState(), chassisOn);
        EXPECT_EQ(daemonErrorCount(), daemonErrors + 1);
        EXPECT_NE(daemonLog().substr(logBefore.size()).find(failure),
                  std::string::npos)
            << daemonLog().substr(logBefore.size());
        EXPECT_EQ(execute(handler.cmd, handler.request), handler.whenServed);
    }
};

TEST_F(SettingsFaultTest, NoSettingsObjectAnsweringLeavesTheHandler)
{
    for (const char* error : {"org.freedesktop.DBus.Error.UnknownObject",
                              "org.freedesktop.DBus.Error.ServiceUnknown",
                              "org.freedesktop.DBus.Error.NoReply",
                              "org.freedesktop.DBus.Error.Timeout"})
    {
        for (const auto& handler : handlers)
        {
            SCOPED_TRACE(std::string(handler.name) + ", " + error);
            resetServices();
            handler.prepare();
            injectError(propertiesInterface, "GetAll", error,
                        "not there for the test", 1);
            const auto first = receivedCalls().size();
            const auto errors = daemonErrorCount();
            const auto logBefore = daemonLog();
            EXPECT_EQ(execute(handler.cmd, handler.request),
                      (IpmiAnswer{0xFF, {}}));
            expectNothingAfterTheRead(handler, first, errors, logBefore, error);
        }
    }
}

// Each request waits out the IPMI daemon's default call time-out of 25 s.
// ipmitool waits for its answer as long as it takes.
TEST_F(SettingsFaultTest, ASettingsServicePastTheCallTimeOut)
{
    for (const auto& handler : handlers)
    {
        SCOPED_TRACE(handler.name);
        resetServices();
        handler.prepare();
        injectDelay(propertiesInterface, "GetAll", std::chrono::seconds(27), 1);
        const auto first = receivedCalls().size();
        const auto errors = daemonErrorCount();
        const auto logBefore = daemonLog();
        EXPECT_EQ(ipmitoolRaw(handler.cmd, handler.request),
                  (IpmiAnswer{0xFF, {}}));
        expectNothingAfterTheRead(
            handler, first, errors, logBefore,
            "sd_bus_call: org.freedesktop.DBus.Error.Timeout");
    }
}

TEST_F(SettingsFaultTest, ASlowSettingsServiceWithinTheTimeOutIsWaitedFor)
{
    handlers[0].prepare();
    injectDelay(propertiesInterface, "GetAll", std::chrono::seconds(2), 1);
    EXPECT_EQ(execute(0x80, {1}), (IpmiAnswer{0x00, {}}));
    EXPECT_EQ(chassisPowerState(), chassisOff);
}

} // namespace
