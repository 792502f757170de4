/*
 * Publishes Create, which checks the severity, takes the next id, and merges one entry object with
 * a fixed property set into the store under the logging service name. The id counter lives here,
 * not in the store, so reset() only rewinds numbering.
 */
#include "logging_service.hpp"

#include "names.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace standin
{

namespace
{

bool isLevel(const std::string& severity)
{
    static constexpr std::string_view prefix =
        "xyz.openbmc_project.Logging.Entry.Level.";
    static constexpr std::array<std::string_view, 8> levels{
        "Emergency", "Alert",  "Critical",      "Error",
        "Warning",   "Notice", "Informational", "Debug"};
    // "xyz.openbmc_project.Logging.Entry.Level.Error" passes; "…Level.error", a bare "Error", or
    // the prefix alone fails.
    return severity.starts_with(prefix) &&
           std::find(levels.begin(), levels.end(),
                     std::string_view(severity).substr(prefix.size())) !=
               levels.end();
}

uint64_t millisecondsSinceEpoch()
{
    using namespace std::chrono;
    // Wall-clock milliseconds, so the timestamp moves with the system clock.
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch())
            .count());
}

} // namespace

LoggingService::LoggingService(bus::Bus& bus, ObjectStore& store)
    : store_(store), create_(bus, path::loggingRoot, interface::loggingCreate)
{
    // The std::function's parameter types (string, string, string map) correspond to the ssa{ss}
    // signature.
    create_.addMethod(
        "Create",
        std::function<void(std::string, std::string,
                           std::map<std::string, std::string>)>(
            [this](const std::string& message, const std::string& severity,
                   const std::map<std::string, std::string>& data)
            { create(message, severity, data); }),
        {"Message", "Severity", "AdditionalData"});
    create_.publish();
}

void LoggingService::reset()
{
    // Existing entries stay in the store; the next Create after a reset reuses id 1.
    nextId_ = 1;
}

void LoggingService::create(
    const std::string& message, const std::string& severity,
    const std::map<std::string, std::string>& additionalData)
{
    if (!isLevel(severity))
    {
        throw bus::Error::reply(error::invalidArgument,
                                "Invalid severity '" + severity + "'");
    }
    // The id is taken only after the severity check, so a refused call leaves the numbering
    // unchanged.
    const uint32_t id = nextId_++;
    // Only Resolved is writable; the other properties are read-only.
    Properties entry{
        {"Id", {id, false}},
        {"Timestamp", {millisecondsSinceEpoch(), false}},
        {"Severity", {severity, false}},
        {"Message", {message, false}},
        {"Resolved", {false, true}},
        {"AdditionalData", {additionalData, false}},
    };
    // Id 3 yields "/xyz/openbmc_project/logging/entry/3".
    store_.merge(path::loggingEntries + std::to_string(id), service::logging,
                 {{interface::loggingEntry, entry}});
}

} // namespace standin
