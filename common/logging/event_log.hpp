#pragma once

#include "bus/bus.hpp"

#include <source_location>
#include <string>

namespace logging
{

// Severity of an event-log entry, numbered as the logging service's
// Entry.Level enumeration.
enum class EventLevel
{
    emergency = 0,
    alert = 1,
    critical = 2,
    error = 3,
    warning = 4,
    notice = 5,
    informational = 6,
    debug = 7,
};

// "xyz.openbmc_project.Logging.Entry.Level.Warning" and so on.
std::string toDBusString(EventLevel level);

// Creates one event-log entry through the logging service's Create method.
// A failure is written to the journal ("Failed to create event log entry",
// located at `location`: by default the caller) and is not passed on: the
// caller carries on without the entry.
void commitEvent(
    bus::Bus& bus, const std::string& message, EventLevel level,
    const std::source_location& location = std::source_location::current());

} // namespace logging
