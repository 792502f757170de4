#include "child_process.hpp"

#include "file_descriptor.hpp"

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
#include <spawn.h>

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
// its errno goes to `errorReport`.
[[noreturn]] void execInOwnGroup(char* const* argv, char* const* shellArgv,
                                 int errorReport)
{
    setpgid(0, 0);
    execv(argv[0], argv);
    if (errno == ENOEXEC)
    {
        execv(shellArgv[0], shellArgv);
    }
    const int error = errno;
    [[maybe_unused]] const auto ignored =
        write(errorReport, &error, sizeof(error));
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

namespace
{

// What posix_spawn() is told: the new process group, and the standard
// output when one is given.
class SpawnSettings
{
  public:
    explicit SpawnSettings(int standardOutput)
    {
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawn_file_actions_init(&actions_);
        // dup2 onto itself clears close-on-exec too.
        if (standardOutput >= 0)
        {
            posix_spawn_file_actions_adddup2(&actions_, standardOutput,
                                             STDOUT_FILENO);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }

    // Starts `argv`; the error number, or 0. No shell is involved, except
    // for a script without an interpreter line, which runs under the shell
    // as it would from popen() or system().
    int spawn(pid_t& pid, char* const* argv, char* const* shellArgv) const
    {
        int error =
            posix_spawn(&pid, argv[0], &actions_, &attributes_, argv, environ);
        if (error == ENOEXEC)
        {
            error = posix_spawn(&pid, shellArgv[0], &actions_, &attributes_,
                                shellArgv, environ);
        }
        return error;
    }

  private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

} // namespace

ChildProcess ChildProcess::start(const std::vector<std::string>& argv,
                                 int standardOutput)
{
    auto arguments = execArguments(argv);
    auto shellArguments = execArguments(argv, shell);
    // A vfork-style start: nothing of this process is copied.
    pid_t pid = -1;
    const int error = SpawnSettings(standardOutput)
                          .spawn(pid, arguments.data(), shellArguments.data());
    if (error == EAGAIN || error == ENOMEM)
    {
        throw std::system_error(error, std::generic_category(), "posix_spawn");
    }
    // A failed exec counts as a child that ended at once, without output.
    return ChildProcess(error == 0 ? pid : -1);
}

ChildProcess::ChildProcess(pid_t pid) noexcept : pid_(pid) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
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
    // Most scripts have ended by the time their output has: then there is
    // nothing to watch.
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_)
    {
        pid_ = -1;
        return true;
    }
    // Until it is reaped, the pid cannot name another process.
    const FileDescriptor pidfd(openPidfd(pid_));
    if (!pidfd)
    {
        throw std::system_error(errno, std::generic_category(), "pidfd_open");
    }
    pollfd ended{pidfd.get(), POLLIN, 0};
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
            execInOwnGroup(arguments.data(), shellArguments.data(),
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
