/*
 * Reads facts about a running process from /proc for tests: how many descriptors it has open,
 * numeric fields of its status file, its private memory from smaps_rollup, and whether a library
 * whose path contains libasan is mapped into it.
 */
#include "support/process.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support
{

namespace
{

std::string procPath(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The number after "<name>:" on a line of a /proc file of `pid`.
std::size_t procField(pid_t pid, const char* file, std::string_view name)
{
    const std::string prefix = std::string(name) + ":";
    std::ifstream status(procPath(pid, file));
    for (std::string line; std::getline(status, line);)
    {
        if (line.starts_with(prefix))
        {
            // stoul skips the leading spaces and stops at the unit, so "VmRSS:    1234 kB" gives
            // 1234.
            return std::stoul(line.substr(prefix.size()));
        }
    }
    // A missing field throws, and so does an unreadable file, since its loop reads no lines.
    throw std::runtime_error("no " + prefix + " in " + file + " of pid " +
                             std::to_string(pid));
}

} // namespace

std::size_t openDescriptors(pid_t pid)
{
    std::size_t count = 0;
    // Counts entries of /proc/PID/fd; the iterator skips . and .., and an unreadable directory
    // throws.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(procPath(pid, "fd")))
    {
        ++count;
    }
    return count;
}

std::size_t statusField(pid_t pid, std::string_view name)
{
    return procField(pid, "status", name);
}

std::size_t privateMemory(pid_t pid)
{
    // Sum of the two figures, in the kB units smaps_rollup reports.
    return procField(pid, "smaps_rollup", "Private_Clean") +
           procField(pid, "smaps_rollup", "Private_Dirty");
}

bool runsUnderAddressSanitizer(pid_t pid)
{
    std::ifstream maps(procPath(pid, "maps"));
    for (std::string line; std::getline(maps, line);)
    {
        // Any mapped path containing libasan counts.
        if (line.find("libasan") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

} // namespace testing_support
