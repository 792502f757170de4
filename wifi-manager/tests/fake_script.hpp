#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::wifi::testing
{

// A temporary directory, removed with everything in it on destruction.
class TemporaryDirectory
{
  public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

// A stand-in Wi-Fi script in a directory of its own. Every call appends its
// argument vector to a call log; then, for the command <cmd> of its first
// argument, it prints the file output.<cmd> when there is one and runs the
// shell code in the file run.<cmd> when there is one (with $dir naming the
// directory).
class FakeScript
{
  public:
    FakeScript();

    const std::filesystem::path& path() const noexcept { return script_; }
    const std::filesystem::path& directory() const noexcept
    {
        return directory_.path();
    }

    // Makes `command` print `output`.
    void setOutput(const std::string& command, const std::string& output) const;
    // Makes `command` run the shell code `code` after its output.
    void setAction(const std::string& command, const std::string& code) const;
    // The argument vectors of the calls so far, oldest first.
    std::vector<std::vector<std::string>> calls() const;
    // Writes `content` to the file `name` in the directory.
    void writeFile(const std::string& name, const std::string& content) const;
    // Whether the file `name` exists in the directory.
    bool hasFile(const std::string& name) const;
    // The number written to the file `name`, or -1 when there is none yet.
    pid_t readPid(const std::string& name) const;

  private:
    TemporaryDirectory directory_;
    std::filesystem::path script_;
};

// Whether the process `pid` still runs: it exists and is not a zombie.
bool isRunning(pid_t pid);

// The processes, zombies included, whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);

// The zombie processes whose parent is `parent`.
std::vector<pid_t> zombieChildren(pid_t parent = getpid());

} // namespace kelvo::wifi::testing
