#pragma once

#include <sys/types.h>
#include <system_error>

#include <chrono>
#include <string>
#include <vector>

namespace kelvo::wifi
{

// A program started in a process group of its own, owned until it has ended:
// destroying it while it may still run kills its whole group and reaps it, so
// no process is left behind and no zombie remains.
class ChildProcess
{
  public:
    using Clock = std::chrono::steady_clock;

    // Starts argv[0] with `argv`, no shell involved, with the caller's
    // standard streams except that `standardOutput`, when not negative,
    // becomes its standard output. A program that cannot be exec'd counts as
    // one that ended at once without output. Throws std::system_error when
    // the process cannot be created.
    static ChildProcess start(const std::vector<std::string>& argv,
                              int standardOutput = -1);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Waits until the child has ended and reaps it; false when `deadline`
    // passed first (the child is then still running and still owned).
    // Throws std::system_error when waiting itself fails.
    bool waitUntil(Clock::time_point deadline);

    // Kills the child's whole process group, unless it has been reaped
    // already, and reaps the child. Throws nothing.
    void stop() noexcept;

  private:
    explicit ChildProcess(pid_t pid) noexcept;

    pid_t pid_ = -1;
};

// Starts argv[0] with `argv` in a process group of its own and returns once
// it has been exec'd, without waiting for its end. The program is started
// from a short-lived intermediate process that is reaped here, so it is never
// this process's child and leaves no zombie behind. Returns why the program
// could not be started (no process, or a failed exec), or an empty code.
// Throws nothing but std::bad_alloc.
std::error_code startDetached(const std::vector<std::string>& argv);

// The milliseconds from now until `deadline` for poll(), rounded up and never
// negative.
int millisecondsUntil(ChildProcess::Clock::time_point deadline);

} // namespace kelvo::wifi
