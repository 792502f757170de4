/*
 * Sends one entry to the logging service's Create method and writes a bus failure to the journal
 * instead of passing it on.
 */
#include "logging/event_log.hpp"

#include "logging/journal.hpp"

#include <array>
#include <map>

namespace logging
{

namespace
{

constexpr auto loggingService = "xyz.openbmc_project.Logging";
constexpr auto loggingPath = "/xyz/openbmc_project/logging";
constexpr auto createInterface = "xyz.openbmc_project.Logging.Create";

} // namespace

std::string toDBusString(EventLevel level)
{
    // Indexed by the enum's numeric value, so warning (4) gives "Warning". at() throws
    // std::out_of_range for any value outside 0..7, and the catch below does not take it because
    // it is not a bus::Error.
    static constexpr std::array<const char*, 8> names{
        "Emergency", "Alert",  "Critical",      "Error",
        "Warning",   "Notice", "Informational", "Debug"};
    return std::string("xyz.openbmc_project.Logging.Entry.Level.") +
           names.at(static_cast<size_t>(level));
}

void commitEvent(bus::Bus& bus, const std::string& message, EventLevel level,
                 const std::source_location& location)
{
    try
    {
        auto call = bus.newMethodCall(loggingService, loggingPath,
                                      createInterface, "Create");
        // The third argument is an empty string-to-string map, sent as "a{ss}".
        call.append(message, toDBusString(level),
                    std::map<std::string, std::string>{});
        bus.callNoReply(call);
    }
    catch (const bus::Error& e)
    {
        log(Priority::err, "Failed to create event log entry",
            Field{"ERROR", e.what()}, location);
    }
}

} // namespace logging
