// Runs inside the sandbox: journal entries written through the logging layer
// reach the real journald with their priority and fields, located at the
// code that logged them.
#include "logging/event_log.hpp"
#include "logging/journal.hpp"
#include "support/command.hpp"
#include "support/private_bus.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using testing_support::journalEntries;
using testing_support::waitUntil;

TEST(JournalTest, EntriesCarryPriorityAndTheExtraField)
{
    const std::string tag = "journal-test-" + std::to_string(getpid());
    logging::log(logging::Priority::err, tag + " error",
                 logging::Field{"WHAT", "sd_bus_call: a.b.C: text"});
    logging::log(logging::Priority::info, tag + " info");

    std::vector<nlohmann::json> error, info;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            error = journalEntries({"MESSAGE=" + tag + " error"});
            info = journalEntries({"MESSAGE=" + tag + " info"});
            return error.size() == 1 && info.size() == 1;
        }));
    EXPECT_EQ(error[0]["PRIORITY"], "3");
    EXPECT_EQ(error[0]["WHAT"], "sd_bus_call: a.b.C: text");
    EXPECT_EQ(info[0]["PRIORITY"], "6");
    EXPECT_FALSE(info[0].contains("WHAT"));
}

// The entry's CODE_ fields name this file, the line and the function of the
// call, not the logging layer's own code.
void expectLocatedAt(const nlohmann::json& entry, int line)
{
    EXPECT_TRUE(entry.value("CODE_FILE", std::string())
                    .ends_with("tests/integration/journal_test.cpp"))
        << entry.dump();
    EXPECT_EQ(entry.value("CODE_LINE", std::string()), std::to_string(line));
    EXPECT_NE(entry.value("CODE_FUNC", std::string()).find("TestBody"),
              std::string::npos)
        << entry.dump();
}

TEST(JournalTest, EntriesCarryTheCallersLocation)
{
    const std::string message =
        "journal-location-test-" + std::to_string(getpid());
    const int logLine = __LINE__ + 1;
    logging::log(logging::Priority::info, message);

    // No logging service on a bus of its own: the failure is journalled.
    testing_support::PrivateBusDaemon daemon;
    auto client = daemon.connect();
    const int eventLine = __LINE__ + 1;
    logging::commitEvent(client, message, logging::EventLevel::warning);

    std::vector<nlohmann::json> logged, failed;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            logged = journalEntries({"MESSAGE=" + message});
            failed = journalEntries({"MESSAGE=Failed to create event log entry",
                                     "_PID=" + std::to_string(getpid())});
            return logged.size() == 1 && failed.size() == 1;
        }));
    expectLocatedAt(logged[0], logLine);
    expectLocatedAt(failed[0], eventLine);
}

} // namespace
