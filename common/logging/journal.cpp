#include "logging/journal.hpp"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <array>

namespace logging
{

void log(Priority priority, const std::string& message,
         const std::optional<Field>& field)
{
    const std::string messageField = "MESSAGE=" + message;
    const std::string priorityField =
        "PRIORITY=" + std::to_string(static_cast<int>(priority));
    const std::string extraField =
        field ? field->name + "=" + field->value : std::string{};

    std::array<iovec, 3> entries{{
        {const_cast<char*>(messageField.data()), messageField.size()},
        {const_cast<char*>(priorityField.data()), priorityField.size()},
        {const_cast<char*>(extraField.data()), extraField.size()},
    }};
    sd_journal_sendv(entries.data(), field ? 3 : 2);
}

} // namespace logging
