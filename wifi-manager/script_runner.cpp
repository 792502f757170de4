#include "script_runner.hpp"

#include "child_process.hpp"
#include "file_descriptor.hpp"
#include "script_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace kelvo::wifi
{

namespace
{

constexpr auto startFailed = "popen() failed!";
constexpr auto timedOut = "script timed out";

struct Pipe
{
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

std::optional<Pipe> openPipe()
{
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0)
    {
        return std::nullopt;
    }
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Reads `fd` to its end; false when `deadline` passes first. A read error
// counts as the end of the output.
bool readAll(int fd, std::string& output,
             ChildProcess::Clock::time_point deadline)
{
    std::array<char, 4096> buffer;
    pollfd readable{fd, POLLIN, 0};
    for (;;)
    {
        const int ready = poll(&readable, 1, millisecondsUntil(deadline));
        if (ready == 0)
        {
            return false;
        }
        if (ready < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return true;
        }
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            return true;
        }
        output.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

} // namespace

ScriptRunner::ScriptRunner(std::filesystem::path script,
                           std::chrono::milliseconds timeLimit)
    : script_(std::move(script)), timeLimit_(timeLimit)
{
}

std::vector<std::string>
ScriptRunner::argv(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{script_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string>
ScriptRunner::readOutput(const std::vector<std::string>& args) const
{
    auto pipe = openPipe();
    if (!pipe)
    {
        throw ScriptError(startFailed);
    }
    const auto deadline = ChildProcess::Clock::now() + timeLimit_;
    std::optional<ChildProcess> child;
    try
    {
        child.emplace(ChildProcess::start(argv(args), pipe->writeEnd.get()));
    }
    catch (const std::system_error&)
    {
        throw ScriptError(startFailed);
    }
    // Only the child holds the write end now, so its end is the output's.
    pipe->writeEnd.reset();

    std::string output;
    // A script still running at the deadline is killed with its group when
    // `child` goes.
    if (!readAll(pipe->readEnd.get(), output, deadline) ||
        !child->waitUntil(deadline))
    {
        throw ScriptError(timedOut);
    }
    return splitScriptOutput(output);
}

void ScriptRunner::runToEnd(const std::vector<std::string>& args) const
{
    const auto deadline = ChildProcess::Clock::now() + timeLimit_;
    try
    {
        ChildProcess::start(argv(args)).waitUntil(deadline);
    }
    catch (const std::system_error&)
    {
        // As with a script that fails: nothing is reported.
    }
}

void ScriptRunner::startInBackground(const std::vector<std::string>& args) const
{
    startDetached(argv(args));
}

} // namespace kelvo::wifi
