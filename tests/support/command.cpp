/*
 * Runs child processes for tests and collects their output, with wrappers for two system tools on
 * top. runCommand spawns argv through PATH with three close-on-exec pipes wired to the child's
 * standard streams. It then feeds the input and drains stdout and stderr in one poll loop until
 * both reach end of file, and finally reaps the child. busctlJson and journalEntries build command
 * lines for busctl and journalctl and parse their JSON output.
 */
#include "support/command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <array>
#include <spawn.h>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support
{

namespace
{

struct Pipe
{
    // -1 marks a closed end; closeEnd does nothing the second time, and the destructor closes
    // whatever is still open.
    int fds[2] = {-1, -1};
    Pipe()
    {
        // O_CLOEXEC keeps the parent's pipe ends out of the child, and dup2 onto 0, 1 and 2 gives
        // the child inheritable copies of just the ends it needs.
        if (pipe2(fds, O_CLOEXEC) != 0)
        {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
        {
            close(fds[end]);
            fds[end] = -1;
        }
    }
};

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::string& input)
{
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv)
    {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    int r =
        posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
    {
        throw std::system_error(r, std::generic_category(), "spawn " + argv[0]);
    }
    // The parent closes the child's ends so that each output pipe reports end of file once the
    // child exits, instead of staying open through the parent's copy.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    CommandResult result;
    size_t written = 0;
    if (input.empty())
    {
        // With no input, stdin is closed at once so the child reads end of file immediately.
        in.closeEnd(1);
    }
    std::array<pollfd, 3> fds{};
    while (out.fds[0] >= 0 || err.fds[0] >= 0)
    {
        // A closed end is -1 and poll ignores negative descriptors, so finished streams drop out
        // without rebuilding the array.
        fds = {{{out.fds[0], POLLIN, 0},
                {err.fds[0], POLLIN, 0},
                {in.fds[1], POLLOUT, 0}}};
        // EINTR just loops again; any other poll error stops collecting and goes straight to
        // reaping.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
        {
            break;
        }
        if (fds[2].revents != 0)
        {
            // Writing resumes at written, so a partial write continues on the next POLLOUT; a
            // failed write or the last byte closes stdin.
            ssize_t n = write(in.fds[1], input.data() + written,
                              input.size() - written);
            written += n > 0 ? static_cast<size_t>(n) : 0;
            if (n <= 0 || written == input.size())
            {
                in.closeEnd(1);
            }
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].revents == 0)
            {
                continue;
            }
            Pipe& source = i == 0 ? out : err;
            std::string& sink = i == 0 ? result.out : result.err;
            std::array<char, 4096> buffer;
            // A read of 0 means end of file and, like an error, closes that pipe; the loop ends
            // once both output pipes are closed.
            ssize_t n = read(source.fds[0], buffer.data(), buffer.size());
            if (n <= 0)
            {
                source.closeEnd(0);
            }
            else
            {
                sink.append(buffer.data(), static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A normal exit gives the exit code and death by signal gives 128 plus the signal, e.g.
    // SIGKILL (9) gives 137.
    result.status =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

nlohmann::json busctlJson(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"busctl", "--system", "--json=short"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = runCommand(argv);
    // A nonzero exit throws with busctl's stderr; stdout must hold exactly one JSON document.
    if (result.status != 0)
    {
        throw std::runtime_error("busctl failed: " + result.err);
    }
    return nlohmann::json::parse(result.out);
}

std::vector<nlohmann::json>
journalEntries(const std::vector<std::string>& matches)
{
    std::vector<std::string> argv{"journalctl", "--no-pager", "-o", "json"};
    argv.insert(argv.end(), matches.begin(), matches.end());
    auto result = runCommand(argv);
    std::vector<nlohmann::json> entries;
    std::istringstream lines(result.out);
    // journalctl's json output has one object per line; blank lines are skipped, and no output
    // gives an empty vector.
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty())
        {
            entries.push_back(nlohmann::json::parse(line));
        }
    }
    return entries;
}

} // namespace testing_support
