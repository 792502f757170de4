// Runs inside the sandbox: journal entries written through the logging layer
// reach the real journald with their priority and fields.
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
    ASSERT_TRUE(waitUntil([&] {
        error = journalEntries({"MESSAGE=" + tag + " error"});
        info = journalEntries({"MESSAGE=" + tag + " info"});
        return error.size() == 1 && info.size() == 1;
    }));
    EXPECT_EQ(error[0]["PRIORITY"], "3");
    EXPECT_EQ(error[0]["WHAT"], "sd_bus_call: a.b.C: text");
    EXPECT_EQ(info[0]["PRIORITY"], "6");
    EXPECT_FALSE(info[0].contains("WHAT"));
}

} // namespace
