/*
 * Formats journal fields as KEY=value strings and hands them to sd-journal together with the
 * caller's source location.
 */
#include "logging/journal.hpp"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <array>

namespace logging
{

void log(Priority priority, const std::string& message,
         const std::optional<Field>& field,
         const std::source_location& location)
{
    const std::string messageField = "MESSAGE=" + message;
    const std::string priorityField =
        "PRIORITY=" + std::to_string(static_cast<int>(priority));
    const std::string extraField =
        field ? field->name + "=" + field->value : std::string{};

    // The iovecs point into the strings above, which live until the send returns. The third one is
    // counted only when a field was given; otherwise the count is 2.
    std::array<iovec, 3> entries{{
        {const_cast<char*>(messageField.data()), messageField.size()},
        {const_cast<char*>(priorityField.data()), priorityField.size()},
        {const_cast<char*>(extraField.data()), extraField.size()},
    }};
    // The file and line are passed as complete CODE_FILE= and CODE_LINE= assignments, while the
    // function name is passed bare.
    const std::string fileField =
        std::string("CODE_FILE=") + location.file_name();
    const std::string lineField =
        "CODE_LINE=" + std::to_string(location.line());
    sd_journal_sendv_with_location(fileField.c_str(), lineField.c_str(),
                                   location.function_name(), entries.data(),
                                   field ? 3 : 2);
}

} // namespace logging
