// Running the Wi-Fi script for real: output, time limit, background starts.
#include "fake_script.hpp"
#include "file_descriptor.hpp"
#include "script_commands.hpp"
#include "script_runner.hpp"
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

using kelvo::wifi::FileDescriptor;
using kelvo::wifi::ScriptError;
using kelvo::wifi::ScriptRunner;
using kelvo::wifi::testing::FakeScript;
using kelvo::wifi::testing::isRunning;
using kelvo::wifi::testing::zombieChildren;
using testing_support::waitUntil;
using Entries = std::vector<std::string>;
namespace commands = kelvo::wifi::commands;

// For the scripts that hang; the others get the default limit, so that a
// slow machine cannot fail them.
constexpr auto shortLimit = std::chrono::seconds(1);

// Records the script's pid, its process group and a background sleeper of
// its own group, then hangs.
constexpr auto hangWithSleeper = R"(echo $$ > "$dir/script.pid"
cut -d' ' -f5 /proc/$$/stat > "$dir/script.pgid"
sleep 1000 &
echo $! > "$dir/sleeper.pid")";

// Every entry `runner` hands over for `args`.
Entries readOutput(const ScriptRunner& runner, const Entries& args)
{
    Entries entries;
    runner.readOutput(args, [&](const std::string& entry)
                      { entries.push_back(entry); });
    return entries;
}

// Lowers the soft limit of open descriptors while it lives.
class LoweredDescriptorLimit
{
  public:
    explicit LoweredDescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(limit, saved_.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
    LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;
    ~LoweredDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    rlimit saved_{};
};

class ScriptRunnerTest : public ::testing::Test
{
  protected:
    // Expects the script and its sleeper, whose pids it recorded, to end.
    void expectGroupKilled() const
    {
        const pid_t script = fake.readPid("script.pid");
        const pid_t sleeper = fake.readPid("sleeper.pid");
        ASSERT_GT(script, 0);
        ASSERT_GT(sleeper, 0);
        EXPECT_EQ(fake.readPid("script.pgid"), script);
        EXPECT_NE(script, getpgrp());
        EXPECT_TRUE(waitUntil(
            [&] { return !isRunning(script) && !isRunning(sleeper); }));
        EXPECT_TRUE(zombieChildren().empty());
    }

    FakeScript fake;
    ScriptRunner runner{fake.path()};
    ScriptRunner impatient{fake.path(), shortLimit};
};

TEST_F(ScriptRunnerTest, ReadOutputReturnsTheCleanedEntriesWhateverTheExit)
{
    fake.setOutput("scan", "Home\tNet\n\nCafe 5G\n");
    fake.setAction("scan", "exit 3");
    EXPECT_EQ(readOutput(runner, commands::scan()),
              (Entries{"HomeNet", "", "Cafe 5G"}));
    EXPECT_EQ(fake.calls(), std::vector<Entries>{{"scan"}});
    EXPECT_TRUE(zombieChildren().empty());
}

TEST_F(ScriptRunnerTest, AScriptThatCannotBeExecutedHasNoOutput)
{
    ScriptRunner missing(fake.directory() / "absent.sh");
    EXPECT_EQ(readOutput(missing, commands::status()), Entries{});
    EXPECT_TRUE(zombieChildren().empty());
}

TEST_F(ScriptRunnerTest, AScriptWithoutInterpreterLineRunsUnderTheShell)
{
    // qemu's user mode runs a vfork-style spawn as a plain fork, so the
    // child's exec error never reaches posix_spawn and the shell is not
    // tried; a real processor reports it.
    if (std::getenv("TESTS_UNDER_QEMU_USER") != nullptr)
    {
        GTEST_SKIP() << "exec errors of a spawn are lost under qemu-user";
    }
    const auto script = fake.directory() / "plain.sh";
    {
        std::ofstream out(script);
        out << "echo \"$1\"\necho second\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScriptRunner plain(script);
    EXPECT_EQ(readOutput(plain, commands::status()),
              (Entries{"status", "second"}));
    EXPECT_TRUE(zombieChildren().empty());
}

TEST_F(ScriptRunnerTest, NoDescriptorForThePipeFailsTheReadAsAStartFailure)
{
    fake.setOutput("status", "HomeNet\n");
    // The error is looked at once the descriptors are free again: UBSan's
    // type check of the call needs one of its own.
    std::exception_ptr error;
    {
        // Every descriptor the process may open is in use, under a lowered
        // limit so that few are needed.
        const LoweredDescriptorLimit limit(64);
        std::vector<FileDescriptor> fillers;
        for (;;)
        {
            FileDescriptor filler(open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!filler)
            {
                break;
            }
            fillers.push_back(std::move(filler));
        }
        try
        {
            readOutput(runner, commands::status());
        }
        catch (...)
        {
            error = std::current_exception();
        }
    }
    ASSERT_TRUE(error) << "no error";
    try
    {
        std::rethrow_exception(error);
    }
    catch (const ScriptError& e)
    {
        EXPECT_STREQ(e.what(), "popen() failed!");
    }
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(readOutput(runner, commands::status()), Entries{"HomeNet"});
}

TEST_F(ScriptRunnerTest, AHangingScriptIsKilledWithItsGroupAtTheTimeLimit)
{
    struct Case
    {
        std::string name;
        std::string action;
    };
    const Case cases[] = {
        {"output open", std::string(hangWithSleeper) + "\nwait"},
        // Output closed, so only the wait for its exit can time out.
        {"output closed", std::string(hangWithSleeper) + "\nexec >&-\nwait"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fake.setAction("status", c.action);
        try
        {
            readOutput(impatient, commands::status());
            ADD_FAILURE() << "no time-out";
        }
        catch (const ScriptError& e)
        {
            EXPECT_STREQ(e.what(), "script timed out");
        }
        expectGroupKilled();
    }
}

TEST_F(ScriptRunnerTest, OutputPastTheLimitIsCutAndTheScriptKilledWithItsGroup)
{
    fake.setAction("scan", std::string(hangWithSleeper) + "\nyes HomeNet");
    const auto entries = readOutput(runner, commands::scan());
    // Each "HomeNet\n" counts 8 bytes and 8 of framing, within 1 MiB.
    EXPECT_EQ(entries.size(), 1024u * 1024u / 16u);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "HomeNet"),
              static_cast<long>(entries.size()));
    expectGroupKilled();
}

TEST_F(ScriptRunnerTest, RunToEndWaitsForTheScript)
{
    fake.setAction("connect", "sleep 0.2\ntouch \"$dir/done\"\nexit 1");
    runner.runToEnd(commands::getIp());
    EXPECT_TRUE(fake.hasFile("done"));
    EXPECT_EQ(fake.calls(), (std::vector<Entries>{{"connect", "-i"}}));
    EXPECT_TRUE(zombieChildren().empty());
}

TEST_F(ScriptRunnerTest, RunToEndReturnsAtTheTimeLimitAndKillsTheGroup)
{
    fake.setAction("connect", std::string(hangWithSleeper) + "\nwait");
    impatient.runToEnd(commands::getIp());
    expectGroupKilled();
}

TEST_F(ScriptRunnerTest, BackgroundStartReturnsAtOnceAndLeavesNoZombie)
{
    const std::string hostile =
        "a b 'c' \"d\" $(touch x) `touch y`; touch z\nnext";
    fake.setAction("connect", R"(echo $$ > "$dir/script.pid"
while [ ! -f "$dir/release" ]; do sleep 0.02; done
touch "$dir/finished")");

    EXPECT_FALSE(
        runner.startInBackground(commands::connect(hostile, hostile, true)));

    // The script is still waiting for its release: the start did not wait.
    ASSERT_TRUE(waitUntil([&] { return fake.readPid("script.pid") > 0; }));
    const pid_t script = fake.readPid("script.pid");
    EXPECT_TRUE(isRunning(script));
    EXPECT_FALSE(fake.hasFile("finished"));
    EXPECT_EQ(fake.calls(), (std::vector<Entries>{{"connect", "-s", hostile,
                                                   "-k", hostile, "-i"}}));

    fake.writeFile("release", "");
    EXPECT_TRUE(waitUntil([&] { return fake.hasFile("finished"); }));
    EXPECT_TRUE(waitUntil([&] { return !isRunning(script); }));
    EXPECT_TRUE(zombieChildren().empty());
    // Nothing in the arguments was run by a shell.
    for (const auto* name : {"x", "y", "z"})
    {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
        EXPECT_FALSE(fake.hasFile(name)) << name;
    }
}

TEST_F(ScriptRunnerTest, ABackgroundStartThatFailsSaysWhy)
{
    struct Case
    {
        std::string name;
        std::filesystem::path script;
        Entries args;
        std::errc expected;
    };
    const Case cases[] = {
        {"missing script", fake.directory() / "absent.sh",
         commands::disconnect(), std::errc::no_such_file_or_directory},
        // One argument may hold at most 128 KiB.
        {"argument too long", fake.path(),
         commands::connect(std::string(200 * 1024, 's'), "", false),
         std::errc::argument_list_too_long},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ScriptRunner(c.script).startInBackground(c.args),
                  std::make_error_code(c.expected))
            << c.name;
    }
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(zombieChildren().empty());
}

} // namespace
