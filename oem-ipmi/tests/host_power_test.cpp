// Host power-off: one StartUnit call to systemd through ipmi::dbus.
#include "bus/server.hpp"
#include "frame/dbus.hpp"
#include "frame/host_power.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;

// The error name FakeSystemd answers with when told to refuse. The tests also expect it back
// unchanged in the raised bus::Error.
constexpr auto noSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";

// A systemd manager that records StartUnit calls and, when told to, refuses
// each with an error.
struct FakeSystemd
{
    // The handler records the unit and mode before it decides to refuse, so a refused call is
    // still counted. The interface is published before the well-known name is requested on the
    // same connection.
    FakeSystemd(bus::Bus& bus, std::optional<std::string> refusal)
        : manager(bus, "/org/freedesktop/systemd1",
                  "org.freedesktop.systemd1.Manager"),
          refusal(std::move(refusal))
    {
        manager.addMethod(
            "StartUnit",
            std::function<bus::ObjectPath(std::string, std::string)>(
                [this](std::string unit, std::string mode)
                {
                    // The handler runs on the serving thread, while received() is called from the
                    // test thread, so both take the mutex.
                    std::lock_guard lock(mutex);
                    calls.emplace_back(unit, mode);
                    if (this->refusal)
                    {
                        throw bus::Error::reply(*this->refusal,
                                                "Unit " + unit + " not found.");
                    }
                    return bus::ObjectPath{"/org/freedesktop/systemd1/job/7"};
                }));
        manager.publish();
        bus.requestName("org.freedesktop.systemd1");
    }

    // Returns a copy taken under the lock, so the caller can compare it without racing the serving
    // thread.
    std::vector<std::pair<std::string, std::string>> received()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    bus::Interface manager;
    const std::optional<std::string> refusal;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> calls;
};

class HostPowerOffTest : public ::testing::Test
{
  protected:
    // hostForcePowerOff goes through the global ipmi::dbus, so each test points that global at its
    // own private daemon. TearDown puts back a default Bus so that no later test reuses this
    // connection.
    void SetUp() override { ipmi::dbus = daemon.connect(); }
    void TearDown() override { ipmi::dbus = bus::Bus{}; }

    // The factory runs for the serving thread's connection and stores the fake in the local
    // pointer it captured by reference. The tests dereference the pointer this function returns.
    std::shared_ptr<FakeSystemd>
    serveSystemd(std::optional<std::string> refusal = std::nullopt)
    {
        std::shared_ptr<FakeSystemd> systemd;
        server.emplace(daemon.address(),
                       [&](bus::Bus& bus)
                       {
                           systemd =
                               std::make_shared<FakeSystemd>(bus, refusal);
                           return systemd;
                       });
        return systemd;
    }

    PrivateBusDaemon daemon;
    std::optional<ServingThread> server;
};

// The unit and job mode that every power-off is expected to send to StartUnit.
const std::pair<std::string, std::string> hardPowerOff{
    "obmc-chassis-hard-poweroff@0.target", "replace"};

// Two calls produce two identical StartUnit records; nothing is merged or skipped on repeat.
TEST_F(HostPowerOffTest, StartsTheHardPowerOffTargetEachTime)
{
    auto systemd = serveSystemd();
    ipmi::hostForcePowerOff();
    ipmi::hostForcePowerOff();
    EXPECT_EQ(systemd->received(),
              (std::vector<std::pair<std::string, std::string>>{hardPowerOff,
                                                                hardPowerOff}));
}

// The error reaches the caller with the name and message systemd replied with, and its call text
// is "sd_bus_call noreply". A single recorded call shows that nothing was retried.
TEST_F(HostPowerOffTest, ARefusalIsRaisedWithoutRetry)
{
    auto systemd = serveSystemd(noSuchUnit);
    try
    {
        ipmi::hostForcePowerOff();
        FAIL() << "no error raised";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_call noreply");
        EXPECT_EQ(e.name(), noSuchUnit);
        EXPECT_EQ(e.message(),
                  "Unit obmc-chassis-hard-poweroff@0.target not found.");
    }
    EXPECT_EQ(systemd->received().size(), 1u);
}

// No fake is served here, so the bus daemon itself rejects the call with ServiceUnknown.
TEST_F(HostPowerOffTest, NoSystemdOnTheBusIsRaised)
{
    try
    {
        ipmi::hostForcePowerOff();
        FAIL() << "no error raised";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_call noreply");
        EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.ServiceUnknown");
    }
}

} // namespace
