#include "script_runner.hpp"

#include "child_process.hpp"
#include "file_descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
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

enum class ReadEnd
{
    endOfOutput,
    pastLimit,
    deadline,
};

// Reads `fd` into `output` until its end, the output's limit or `deadline`.
// A read error counts as the end of the output.
ReadEnd readAll(int fd, OutputSplitter& output,
                ChildProcess::Clock::time_point deadline)
{
    std::array<char, 16384> buffer;
    pollfd readable{fd, POLLIN, 0};
    for (;;)
    {
        const int ready = poll(&readable, 1, millisecondsUntil(deadline));
        if (ready == 0)
        {
            return ReadEnd::deadline;
        }
        if (ready < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            output.finish();
            return ReadEnd::endOfOutput;
        }
        // Never more than one byte past what may still be accepted.
        const std::size_t wanted = std::min(buffer.size(), output.room() + 1);
        const ssize_t count = read(fd, buffer.data(), wanted);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            output.finish();
            return ReadEnd::endOfOutput;
        }
        if (!output.add({buffer.data(), static_cast<std::size_t>(count)}))
        {
            return ReadEnd::pastLimit;
        }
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

void ScriptRunner::readOutput(const std::vector<std::string>& args,
                              const EntryHandler& onEntry) const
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

    // A script still running at the deadline is killed with its group when
    // `child` goes.
    OutputSplitter output(outputLimit, onEntry);
    switch (readAll(pipe->readEnd.get(), output, deadline))
    {
    case ReadEnd::deadline:
        throw ScriptError(timedOut);
    case ReadEnd::pastLimit:
        // What was read stands; the rest would only be dropped.
        child->stop();
        return;
    case ReadEnd::endOfOutput:
        break;
    }
    if (!child->waitUntil(deadline))
    {
        throw ScriptError(timedOut);
    }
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

std::error_code
ScriptRunner::startInBackground(const std::vector<std::string>& args) const
{
    return startDetached(argv(args));
}

} // namespace kelvo::wifi
