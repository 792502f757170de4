#pragma once

#include <optional>
#include <source_location>
#include <string>

namespace logging
{

// Journal priorities in use (syslog numbering).
enum class Priority
{
    err = 3,
    info = 6,
};

// One extra journal field, such as {"WHAT", text} for "WHAT=%s".
struct Field
{
    std::string name;
    std::string value;
};

// Writes one journal entry with MESSAGE= and PRIORITY=, plus the optional
// field, and CODE_FILE=, CODE_LINE= and CODE_FUNC= of `location`: by
// default the caller's. Never throws: a journal that cannot be reached loses
// the entry.
void log(
    Priority priority, const std::string& message,
    const std::optional<Field>& field = std::nullopt,
    const std::source_location& location = std::source_location::current());

} // namespace logging
