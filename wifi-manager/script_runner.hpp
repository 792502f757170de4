#pragma once

#include "script_output.hpp"

#include <system_error>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::wifi
{

// A script run that failed: it could not be started or did not finish in
// time. The text is what a D-Bus client receives.
class ScriptError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Runs the Wi-Fi script with argument vectors, never through a shell. Each
// run starts the script in a process group of its own; a run that waits is
// bounded by the time limit, after which the whole group is killed.
class ScriptRunner
{
  public:
    // Under the 25 s a D-Bus client waits by default, so that a client
    // waiting for a hung script gets the time-out error, not its own.
    static constexpr std::chrono::milliseconds defaultTimeLimit =
        std::chrono::seconds(20);

    // The most output a run accepts, counted as OutputSplitter counts it.
    static constexpr std::size_t outputLimit = 1024 * 1024;

    explicit ScriptRunner(
        std::filesystem::path script,
        std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // Runs the script with `args`, hands each entry of its standard output
    // to `onEntry` as OutputSplitter cuts it, and returns once the script
    // has ended; its exit status is not looked at. A script that cannot be
    // exec'd has no output. Output past outputLimit is dropped and the
    // script is then killed with its group, without an error.
    // Throws ScriptError "popen() failed!" when it cannot be started and
    // "script timed out" when it has not ended within the time limit,
    // std::system_error when waiting for its end fails, and what `onEntry`
    // throws.
    void readOutput(const std::vector<std::string>& args,
                    const EntryHandler& onEntry) const;

    // Runs the script with `args` and waits for its end, at most the time
    // limit; its exit status, a start failure and a time-out go unnoticed.
    // Throws nothing but std::bad_alloc.
    void runToEnd(const std::vector<std::string>& args) const;

    // Starts the script with `args` and returns at once; see startDetached().
    // Returns why it could not be started, or an empty code.
    std::error_code
    startInBackground(const std::vector<std::string>& args) const;

    const std::filesystem::path& script() const noexcept { return script_; }

  private:
    std::vector<std::string> argv(const std::vector<std::string>& args) const;

    std::filesystem::path script_;
    std::chrono::milliseconds timeLimit_;
};

} // namespace kelvo::wifi
