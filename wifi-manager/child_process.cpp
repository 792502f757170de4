#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace kelvo::wifi
{

namespace
{

constexpr int execFailedStatus = 127;

constexpr auto shell = "/bin/sh";

// argv as execv() wants it, behind `shell` when given; points into `argv`,
// which must outlive it.
std::vector<char*> execArguments(const std::vector<std::string>& argv,
                                 const char* shell = nullptr)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 2);
    if (shell != nullptr)
    {
        pointers.push_back(const_cast<char*>(shell));
    }
    for (const auto& argument : argv)
    {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the new child: only async-signal-safe calls until exec, since the
// parent may have other threads. A script without an interpreter line runs
// under the shell, as it would from popen() or system(). When the exec fails,
// its errno goes to `errorReport` if that is not negative.
[[noreturn]] void execInOwnGroup(char* const* argv, char* const* shellArgv,
                                 int standardOutput, int errorReport)
{
    setpgid(0, 0);
    if (standardOutput >= 0)
    {
        // dup2 clears close-on-exec on the copy; when the descriptor already
        // is 1 the flag is cleared by hand.
        if (standardOutput == STDOUT_FILENO)
        {
            fcntl(STDOUT_FILENO, F_SETFD, 0);
        }
        else if (dup2(standardOutput, STDOUT_FILENO) < 0)
        {
            _exit(execFailedStatus);
        }
    }
    execv(argv[0], argv);
    if (errno == ENOEXEC)
    {
        execv(shellArgv[0], shellArgv);
    }
    if (errorReport >= 0)
    {
        const int error = errno;
        [[maybe_unused]] const auto ignored =
            write(errorReport, &error, sizeof(error));
    }
    _exit(execFailedStatus);
}

// Through the system call: glibc 2.36 declares pidfd_open() without C
// linkage, so the wrapper cannot be linked from C++.
int openPidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

} // namespace

int millisecondsUntil(ChildProcess::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - ChildProcess::Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        left.count(), 0, std::numeric_limits<int>::max()));
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv,
                                 int standardOutput)
{
    auto arguments = execArguments(argv);
    auto shellArguments = execArguments(argv, shell);
    const pid_t pid = fork();
    if (pid < 0)
    {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid == 0)
    {
        execInOwnGroup(arguments.data(), shellArguments.data(), standardOutput,
                       -1);
    }
    // Also from this side, so that the group exists before anyone signals
    // it; fails harmlessly once the child has already exec'd.
    setpgid(pid, pid);
    FileDescriptor pidfd(openPidfd(pid));
    if (!pidfd)
    {
        const int error = errno;
        kill(-pid, SIGKILL);
        reap(pid);
        throw std::system_error(error, std::generic_category(), "pidfd_open");
    }
    return ChildProcess(pid, std::move(pidfd));
}

ChildProcess::ChildProcess(pid_t pid, FileDescriptor pidfd) noexcept
    : pid_(pid), pidfd_(std::move(pidfd))
{
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_))
{
}

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::stop() noexcept
{
    if (pid_ > 0)
    {
        kill(-pid_, SIGKILL);
        reap(std::exchange(pid_, -1));
    }
}

bool ChildProcess::waitUntil(Clock::time_point deadline)
{
    pollfd ended{pidfd_.get(), POLLIN, 0};
    for (;;)
    {
        const int ready = poll(&ended, 1, millisecondsUntil(deadline));
        if (ready > 0)
        {
            reap(std::exchange(pid_, -1));
            return true;
        }
        if (ready == 0)
        {
            return false;
        }
        if (errno != EINTR)
        {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
    }
}

std::error_code startDetached(const std::vector<std::string>& argv)
{
    auto arguments = execArguments(argv);
    auto shellArguments = execArguments(argv, shell);
    // The program's exec closes the write end; a failed start writes its
    // errno there first.
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0)
    {
        return {errno, std::generic_category()};
    }
    FileDescriptor reportRead(fds[0]);
    FileDescriptor reportWrite(fds[1]);
    const pid_t intermediate = fork();
    if (intermediate < 0)
    {
        return {errno, std::generic_category()};
    }
    if (intermediate == 0)
    {
        // The program's parent ends at once; whoever adopts the program
        // (init, or the service manager) reaps it.
        const pid_t program = fork();
        if (program == 0)
        {
            execInOwnGroup(arguments.data(), shellArguments.data(), -1,
                           reportWrite.get());
        }
        if (program < 0)
        {
            const int error = errno;
            [[maybe_unused]] const auto ignored =
                write(reportWrite.get(), &error, sizeof(error));
        }
        _exit(0);
    }
    reportWrite.reset();
    reap(intermediate);
    int error = 0;
    ssize_t count = 0;
    while ((count = read(reportRead.get(), &error, sizeof(error))) < 0 &&
           errno == EINTR)
    {
    }
    if (count == static_cast<ssize_t>(sizeof(error)))
    {
        return {error, std::generic_category()};
    }
    return {};
}

} // namespace kelvo::wifi
