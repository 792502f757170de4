// The logging service: Create makes numbered entries with the properties of
// a real one; severities outside the enumeration are refused.
#include "services_fixture.hpp"

#include <chrono>

namespace standin::testing
{
namespace
{

using LoggingTest = ServicesTest;
using AdditionalData = std::map<std::string, std::string>;

// Each severity is this prefix followed by a level name.
constexpr auto levelPrefix = "xyz.openbmc_project.Logging.Entry.Level.";

// Entries are numbered from 1, in the order they are created.
std::string entryPath(uint32_t id)
{
    return "/xyz/openbmc_project/logging/entry/" + std::to_string(id);
}

// Wall-clock milliseconds since the epoch, the units Timestamp is checked in.
uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch())
            .count());
}

TEST_F(LoggingTest, CreateMakesNumberedEntriesAndAnnouncesThem)
{
    auto create = [&](const std::string& message, const std::string& level,
                      const AdditionalData& data)
    {
        call(service::logging, path::loggingRoot, interface::loggingCreate,
             "Create", message, std::string(levelPrefix) + level, data);
    };
    // Timestamp must fall between these two readings taken around the calls.
    const auto before = nowMs();
    create("[BIOSMsg] first", "Warning", {});
    create("[BIOSEvent] second", "Informational", {{"KEY", "value"}});
    const auto after = nowMs();

    auto second =
        getAll(service::logging, entryPath(2), interface::loggingEntry);
    const auto timestamp = std::get<uint64_t>(second.at("Timestamp"));
    EXPECT_GE(timestamp, before);
    EXPECT_LE(timestamp, after);
    // Timestamp is removed so that the remaining properties can be compared exactly.
    second.erase("Timestamp");
    // The second entry has Id 2, starts unresolved, and keeps AdditionalData as given.
    EXPECT_EQ(second,
              (PropertyMap{
                  {"Id", uint32_t{2}},
                  {"Severity", std::string(levelPrefix) + "Informational"},
                  {"Message", std::string("[BIOSEvent] second")},
                  {"Resolved", false},
                  {"AdditionalData", AdditionalData{{"KEY", "value"}}},
              }));
    EXPECT_EQ(
        get(service::logging, entryPath(1), interface::loggingEntry, "Message"),
        WireValue{std::string("[BIOSMsg] first")});

    // Each Create sends InterfacesAdded; the first signal belongs to entry 1.
    auto added = waitForSignals(path::loggingRoot, "InterfacesAdded", 2);
    ASSERT_EQ(added.size(), 2u);
    auto [path, interfaces] =
        added[0].message.readAll<bus::ObjectPath, InterfaceMap>();
    EXPECT_EQ(path.str, entryPath(1));
    EXPECT_EQ(interfaces.at(interface::loggingEntry).at("Severity"),
              WireValue{std::string(levelPrefix) + "Warning"});
}

TEST_F(LoggingTest, EveryLevelIsAcceptedAndOtherSeveritiesRefused)
{
    auto create = [&](const std::string& severity)
    {
        return errorOf(service::logging, path::loggingRoot,
                       interface::loggingCreate, "Create", std::string("m"),
                       severity, AdditionalData{});
    };
    // Counts the entries made so far, so the next entry's path and Id are created + 1.
    uint32_t created = 0;
    for (const auto* level : {"Emergency", "Alert", "Critical", "Error",
                              "Warning", "Notice", "Informational", "Debug"})
    {
        EXPECT_EQ(create(std::string(levelPrefix) + level), "no error")
            << level;
        ++created;
        EXPECT_EQ(get(service::logging, entryPath(created),
                      interface::loggingEntry, "Severity"),
                  WireValue{std::string(levelPrefix) + level});
    }
    // These are a bare level name, the empty string, an unknown level, a lower-case level and the
    // prefix alone.
    for (const auto* severity :
         {"Warning", "", "xyz.openbmc_project.Logging.Entry.Level.Fatal",
          "xyz.openbmc_project.Logging.Entry.Level.warning",
          "xyz.openbmc_project.Logging.Entry.Level."})
    {
        EXPECT_EQ(create(severity),
                  "xyz.openbmc_project.Common.Error.InvalidArgument")
            << severity;
    }
    // Refused calls made no entry and took no number.
    EXPECT_EQ(errorOf(service::logging, entryPath(created + 1),
                      interface::properties, "GetAll",
                      std::string(interface::loggingEntry)),
              "org.freedesktop.DBus.Error.UnknownObject");
    // After the eight accepted levels, this entry takes number 9.
    EXPECT_EQ(create(std::string(levelPrefix) + "Debug"), "no error");
    EXPECT_EQ(get(service::logging, entryPath(created + 1),
                  interface::loggingEntry, "Id"),
              WireValue{created + 1});
    // Without the AdditionalData argument the call fails its signature check with InvalidArgs
    // rather than with InvalidArgument.
    EXPECT_EQ(errorOf(service::logging, path::loggingRoot,
                      interface::loggingCreate, "Create", std::string("m"),
                      std::string(levelPrefix) + "Debug"),
              "org.freedesktop.DBus.Error.InvalidArgs");
}

// Set on a log entry is allowed only for Resolved; Message and the other properties are read-only.
TEST_F(LoggingTest, OnlyResolvedIsWritable)
{
    call(service::logging, path::loggingRoot, interface::loggingCreate,
         "Create", std::string("m"), std::string(levelPrefix) + "Error",
         AdditionalData{});
    auto set = [&](const std::string& property, const WireValue& value)
    {
        return errorOf(service::logging, entryPath(1), interface::properties,
                       "Set", std::string(interface::loggingEntry), property,
                       value);
    };
    EXPECT_EQ(set("Resolved", true), "no error");
    EXPECT_EQ(get(service::logging, entryPath(1), interface::loggingEntry,
                  "Resolved"),
              WireValue{true});
    EXPECT_EQ(set("Message", std::string("other")),
              "org.freedesktop.DBus.Error.PropertyReadOnly");
}

} // namespace
} // namespace standin::testing
