#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support
{

struct CommandResult
{
    // The exit code, or 128 + the signal number when a signal ended it.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH) with the given standard input and waits
// for it; throws std::system_error when it cannot be started.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::string& input = {});

// busctl --system --json=short with `args`; the parsed output. Throws
// std::runtime_error with busctl's message when it fails.
nlohmann::json busctlJson(const std::vector<std::string>& args);

// The journal's entries (journalctl -o json) whose fields match every
// "FIELD=value" of `matches`, oldest first.
std::vector<nlohmann::json>
journalEntries(const std::vector<std::string>& matches);

} // namespace testing_support
