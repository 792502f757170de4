/*
 * Test helpers: a temporary directory deleted with its contents, a fake Wi-Fi script kept in such
 * a directory, and /proc readers for a process's state and children. FakeScript writes its script
 * once in the constructor; tests then place output.<command> and run.<command> files, keyed by the
 * script's first argument, before it runs, and calls() parses the log it appends to. readState
 * serves both isRunning and childrenWhere, so a process that has vanished simply reads as absent.
 */
#include "fake_script.hpp"

#include <system_error>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace kelvo::wifi::testing
{

namespace
{

// The text of `path`, or as much of it as could be read. /proc/<pid>/stat
// fails with ESRCH when its process ends between the open and the read; stdio
// reports that as a short read where a file stream would throw.
std::string readFile(const std::filesystem::path& path)
{
    // The "e" mode flag opens the descriptor close-on-exec, so processes the tests start do not
    // inherit it.
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
        std::fopen(path.c_str(), "re"), &std::fclose);
    std::string text;
    if (!file)
    {
        return text;
    }
    std::array<char, 4096> buffer{};
    // fread returns 0 both at the end and on an error, so either stops the loop with what was read
    // so far.
    while (const auto length =
               std::fread(buffer.data(), 1, buffer.size(), file.get()))
    {
        text.append(buffer.data(), length);
    }
    return text;
}

// Fields of /proc/<pid>/stat after the command name: state, then ppid.
bool readState(pid_t pid, char& state, pid_t& parent)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name is in parentheses and may hold spaces or ')', so the last ')' marks its
    // end: "12 (a b) S 1" gives state S, parent 1.
    const auto end = stat.rfind(')');
    if (end == std::string::npos)
    {
        return false;
    }
    std::istringstream fields(stat.substr(end + 1));
    return static_cast<bool>(fields >> state >> parent);
}

} // namespace

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "wifi-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the created path.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

FakeScript::FakeScript() : script_(directory_.path() / "bmc_wifi_manager.sh")
{
    // The call log holds, per call, the argument count and then each
    // argument, all NUL-terminated, so any byte but NUL survives.
    std::ofstream(script_)
        << "#!/bin/sh\n"
        << "dir='" << directory_.path().string() << "'\n"
        << "printf '%s\\0' \"$#\" \"$@\" >> \"$dir/calls\"\n"
        << "[ -f \"$dir/output.$1\" ] && cat \"$dir/output.$1\"\n"
        << "[ -f \"$dir/run.$1\" ] && . \"$dir/run.$1\"\n"
        << "exit 0\n";
    // Replaces the permissions with read, write and execute for the owner only, so the script can
    // be run directly.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
}

void FakeScript::writeFile(const std::string& name,
                           const std::string& content) const
{
    std::ofstream(directory() / name, std::ios::binary) << content;
}

void FakeScript::setOutput(const std::string& command,
                           const std::string& output) const
{
    writeFile("output." + command, output);
}

void FakeScript::setAction(const std::string& command,
                           const std::string& code) const
{
    // The newline ends the snippet's last line before it is sourced.
    writeFile("run." + command, code + "\n");
}

bool FakeScript::hasFile(const std::string& name) const
{
    return std::filesystem::exists(directory() / name);
}

pid_t FakeScript::readPid(const std::string& name) const
{
    std::istringstream text(readFile(directory() / name));
    pid_t pid = -1;
    // -1 when the file is absent, empty or does not start with a number.
    return text >> pid ? pid : -1;
}

std::vector<std::vector<std::string>> FakeScript::calls() const
{
    const std::string log = readFile(directory() / "calls");
    std::vector<std::string> fields;
    // A last field without a NUL after it is still kept, so a call written only partly yields a
    // short field list.
    for (std::size_t start = 0; start < log.size();)
    {
        const auto end = log.find('\0', start);
        fields.push_back(log.substr(start, end - start));
        start = end == std::string::npos ? log.size() : end + 1;
    }
    std::vector<std::vector<std::string>> calls;
    for (std::size_t i = 0; i < fields.size();)
    {
        // For example, fields "2", "connect", "-i" give one call, {"connect", "-i"}.
        const auto count = std::stoul(fields[i++]);
        if (i + count > fields.size())
        {
            break; // a call still being written
        }
        calls.emplace_back(fields.begin() + static_cast<long>(i),
                           fields.begin() + static_cast<long>(i + count));
        i += count;
    }
    return calls;
}

bool isRunning(pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    // A zombie has ended but not been reaped; it counts as not running, as does a pid with no
    // readable stat.
    return readState(pid, state, parent) && state != 'Z';
}

namespace
{

// The processes whose parent is `parent` and whose state passes `wanted`.
template <typename Wanted>
std::vector<pid_t> childrenWhere(pid_t parent, Wanted wanted)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename();
        // Only all-digit names under /proc are process directories.
        if (name.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        const pid_t pid = std::stoi(name);
        char state = 0;
        pid_t itsParent = 0;
        // A process that ends between the listing and the read fails readState and is skipped.
        if (readState(pid, state, itsParent) && itsParent == parent &&
            wanted(state))
        {
            children.push_back(pid);
        }
    }
    return children;
}

} // namespace

std::vector<pid_t> childrenOf(pid_t parent)
{
    return childrenWhere(parent, [](char) { return true; });
}

std::vector<pid_t> zombieChildren(pid_t parent)
{
    return childrenWhere(parent, [](char state) { return state == 'Z'; });
}

} // namespace kelvo::wifi::testing
