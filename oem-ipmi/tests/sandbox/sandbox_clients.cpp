#include "sandbox_clients.hpp"

#include "bus/bus.hpp"
#include "logging/journal.hpp"
#include "support/command.hpp"
#include "support/ipmi_clients.hpp"
#include "support/private_bus.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <stdexcept>
#include <variant>

namespace oem_sandbox
{

namespace
{

using testing_support::journalEntries;

constexpr auto controlService = "xyz.openbmc_project.Settings";
constexpr auto controlPath = "/xyz/openbmc_project/test/control";
constexpr auto controlInterface = "xyz.openbmc_project.Test.Control";
constexpr auto daemonLogPath = "/run/sandbox/log/standin-ipmid.log";

bus::Bus& systemBus()
{
    // A function-local static, so it is opened on the first call and shared by every helper.
    static bus::Bus bus = bus::Bus::openSystem();
    return bus;
}

// Calls member on the control object with args appended in order, and returns the reply.
bus::Message callControl(const std::string& member, auto&&... args)
{
    auto call = systemBus().newMethodCall(controlService, controlPath,
                                          controlInterface, member);
    call.append(args...);
    return systemBus().call(call);
}

// Logs a marker and waits until the journal shows it: journald takes in
// datagrams in order, so everything logged before the marker is in too.
void settleJournal()
{
    // The pid plus a counter makes each marker unique across calls and across concurrent test
    // processes.
    static std::atomic<int> markers{0};
    const auto marker = "oem-sandbox-test marker " + std::to_string(getpid()) +
                        "-" + std::to_string(++markers);
    logging::log(logging::Priority::info, marker);
    // Throws if the marker does not appear within waitUntil's limit, rather than counting a
    // journal that is still behind.
    if (!testing_support::waitUntil(
            [&] { return !journalEntries({"MESSAGE=" + marker}).empty(); }))
    {
        throw std::runtime_error("journal marker did not show up");
    }
}

} // namespace

IpmiAnswer execute(uint8_t cmd, const Bytes& data, std::optional<int> privilege)
{
    const auto reply =
        testing_support::ipmiExecute(oemNetFn, 0, cmd, data, privilege);
    // A reply counts only if its netfn is the request's plus one and its command byte matches;
    // anything else throws.
    if (reply.netfn != oemNetFn + 1 || reply.cmd != cmd)
    {
        throw std::runtime_error("execute answered another command");
    }
    return {reply.cc, reply.data};
}

IpmiAnswer ipmitoolRaw(uint8_t cmd, const Bytes& data)
{
    auto result = testing_support::ipmitoolRaw(oemNetFn, cmd, data);
    // An empty cc means ipmitool gave no completion code, and its error text goes into the
    // exception.
    if (!result.cc)
    {
        throw std::runtime_error("ipmitool failed: " + result.err);
    }
    return {*result.cc, std::move(result.data)};
}

std::vector<EventLogEntry> eventLog()
{
    using Value = std::variant<std::monostate, std::string, uint32_t>;
    using Objects =
        std::map<bus::ObjectPath,
                 std::map<std::string, std::map<std::string, Value>>>;
    auto call = systemBus().newMethodCall(
        "xyz.openbmc_project.Logging", "/xyz/openbmc_project/logging",
        "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    auto reply = systemBus().call(call);
    // Keyed by Id, so entries come back in ascending Id order whatever their paths.
    std::map<uint32_t, EventLogEntry> byId;
    for (auto& [path, interfaces] : reply.read<Objects>())
    {
        auto entry = interfaces.find("xyz.openbmc_project.Logging.Entry");
        if (entry == interfaces.end())
        {
            continue;
        }
        auto& properties = entry->second;
        // at() and std::get throw if a property is missing or holds another type.
        const auto& severity = std::get<std::string>(properties.at("Severity"));
        // Keeps only the text after the last dot of Severity. With no dot, rfind gives npos, and
        // +1 wraps it to 0, so the whole string is kept.
        byId[std::get<uint32_t>(properties.at("Id"))] = {
            std::get<std::string>(properties.at("Message")),
            severity.substr(severity.rfind('.') + 1)};
    }
    std::vector<EventLogEntry> entries;
    for (auto& [id, entry] : byId)
    {
        entries.push_back(std::move(entry));
    }
    return entries;
}

void resetServices()
{
    callControl("Reset");
}

std::vector<ReceivedCall> receivedCalls()
{
    using Call = std::tuple<bus::ObjectPath, std::string, std::string,
                            std::string, std::string>;
    std::vector<ReceivedCall> calls;
    for (auto& [path, interface, member, signature, arguments] :
         callControl("Calls").read<std::vector<Call>>())
    {
        calls.push_back({path.str, interface, member, signature, arguments});
    }
    return calls;
}

void injectError(const std::string& interface, const std::string& member,
                 const std::string& errorName, const std::string& errorMessage,
                 uint32_t count)
{
    callControl("InjectError", interface, member, errorName, errorMessage,
                count);
}

void injectPropertyError(const std::string& member,
                         const std::string& propertyInterface,
                         const std::string& property,
                         const std::string& errorName,
                         const std::string& errorMessage, uint32_t count)
{
    callControl("InjectPropertyError", member, propertyInterface, property,
                errorName, errorMessage, count);
}

size_t journalCount(const std::string& message, int priority)
{
    settleJournal();
    return journalEntries(
               {"MESSAGE=" + message, "PRIORITY=" + std::to_string(priority)})
        .size();
}

std::vector<std::string> journalFieldValues(const std::string& message,
                                            int priority,
                                            const std::string& field)
{
    settleJournal();
    std::vector<std::string> values;
    for (const auto& entry : journalEntries(
             {"MESSAGE=" + message, "PRIORITY=" + std::to_string(priority)}))
    {
        // An entry without the field yields an empty string, so there is one value per entry.
        values.push_back(entry.value(field, std::string{}));
    }
    return values;
}

size_t daemonErrorCount()
{
    settleJournal();
    // Counts priority-3 entries logged by the process named standin-ipmid.
    return journalEntries({"PRIORITY=3", "_COMM=standin-ipmid"}).size();
}

std::string daemonLog()
{
    // If the file cannot be opened, the result is an empty string.
    std::ifstream log(daemonLogPath);
    return {std::istreambuf_iterator<char>(log), {}};
}

} // namespace oem_sandbox
