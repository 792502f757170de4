// Event-log entries go to the logging service's Create method.
#include "bus/server.hpp"
#include "logging/event_log.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;

struct CreateCall
{
    std::string message;
    std::string severity;
    std::map<std::string, std::string> additionalData;
};

// A logging service that records what Create receives.
struct FakeLogging
{
    // Registers Create on the interface and publishes it before requesting the well-known name, so
    // the method already exists by the time a client can reach the service under that name.
    explicit FakeLogging(bus::Bus& bus)
        : create(bus, "/xyz/openbmc_project/logging",
                 "xyz.openbmc_project.Logging.Create")
    {
        create.addMethod(
            "Create", std::function<void(std::string, std::string,
                                         std::map<std::string, std::string>)>(
                          [this](std::string message, std::string severity,
                                 std::map<std::string, std::string> data)
                          {
                              // The handler runs on the serving thread while the test thread reads
                              // calls, so both sides take this mutex.
                              std::lock_guard lock(mutex);
                              calls.push_back({message, severity, data});
                          }));
        create.publish();
        bus.requestName("xyz.openbmc_project.Logging");
    }

    bus::Interface create;
    std::mutex mutex;
    std::vector<CreateCall> calls;
};

TEST(EventLogTest, LevelsHaveTheirDBusNames)
{
    using logging::EventLevel;
    // Table of all eight levels; the loop prepends the shared Entry.Level prefix, so warning is
    // expected as the prefix followed by Warning.
    const std::vector<std::pair<EventLevel, std::string>> names{
        {EventLevel::emergency, "Emergency"},
        {EventLevel::alert, "Alert"},
        {EventLevel::critical, "Critical"},
        {EventLevel::error, "Error"},
        {EventLevel::warning, "Warning"},
        {EventLevel::notice, "Notice"},
        {EventLevel::informational, "Informational"},
        {EventLevel::debug, "Debug"}};
    for (const auto& [level, name] : names)
    {
        EXPECT_EQ(logging::toDBusString(level),
                  "xyz.openbmc_project.Logging.Entry.Level." + name);
    }
}

TEST(EventLogTest, CommitCreatesOneEntryWithMessageAndSeverity)
{
    PrivateBusDaemon daemon;
    // Filled in by the setup callback on the serving thread; ServingThread's constructor returns
    // only after setup has run, so this is set before the commits below.
    std::shared_ptr<FakeLogging> logging;
    ServingThread server(daemon.address(),
                         [&](bus::Bus& bus)
                         {
                             // Returning the shared pointer lets the serving thread keep the fake
                             // alive while the test holds its own reference.
                             logging = std::make_shared<FakeLogging>(bus);
                             return logging;
                         });
    auto client = daemon.connect();

    logging::commitEvent(client, "[BIOSMsg] DIMM2: Hardware memtest failed",
                         logging::EventLevel::warning);
    logging::commitEvent(client, "[BIOSEvent] second",
                         logging::EventLevel::informational);

    // Reads the recorded calls under the same mutex the handler locks.
    std::lock_guard lock(logging->mutex);
    ASSERT_EQ(logging->calls.size(), 2u);
    EXPECT_EQ(logging->calls[0].message,
              "[BIOSMsg] DIMM2: Hardware memtest failed");
    EXPECT_EQ(logging->calls[0].severity,
              "xyz.openbmc_project.Logging.Entry.Level.Warning");
    // A commit given only a message and a level is expected to send an empty additional-data map.
    EXPECT_TRUE(logging->calls[0].additionalData.empty());
    EXPECT_EQ(logging->calls[1].severity,
              "xyz.openbmc_project.Logging.Entry.Level.Informational");
}

TEST(EventLogTest, AMissingLoggingServiceDoesNotStopTheCaller)
{
    // No serving thread here, so nothing owns the logging service name on this bus; the test only
    // asks that commitEvent not throw when the call cannot be delivered.
    PrivateBusDaemon daemon;
    auto client = daemon.connect();
    EXPECT_NO_THROW(
        logging::commitEvent(client, "lost", logging::EventLevel::critical));
}

} // namespace
