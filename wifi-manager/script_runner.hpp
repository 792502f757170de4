#pragma once

#include <chrono>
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
    static constexpr std::chrono::milliseconds defaultTimeLimit =
        std::chrono::seconds(30);

    explicit ScriptRunner(
        std::filesystem::path script,
        std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // Runs the script with `args` and returns its standard output as
    // splitScriptOutput() cuts it, once the script has ended; its exit status
    // is not looked at. A script that cannot be exec'd has no output.
    // Throws ScriptError "popen() failed!" when it cannot be started and
    // "script timed out" when it has not ended within the time limit, and
    // std::system_error when waiting for its end fails.
    std::vector<std::string>
    readOutput(const std::vector<std::string>& args) const;

    // Runs the script with `args` and waits for its end, at most the time
    // limit; its exit status, a start failure and a time-out go unnoticed.
    // Throws nothing but std::bad_alloc.
    void runToEnd(const std::vector<std::string>& args) const;

    // Starts the script with `args` and returns at once; see startDetached().
    void startInBackground(const std::vector<std::string>& args) const;

  private:
    std::vector<std::string> argv(const std::vector<std::string>& args) const;

    std::filesystem::path script_;
    std::chrono::milliseconds timeLimit_;
};

} // namespace kelvo::wifi
