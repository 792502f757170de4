#pragma once

// Clients of the sandbox's services for the provider's integration tests:
// the IPMI daemon (busctl execute, ipmitool -I dummy), the stand-in logging
// service, the stand-ins' test control and the journal.

#include "support/ipmi_clients.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oem_sandbox
{

using Bytes = testing_support::Bytes;

constexpr uint8_t oemNetFn = 0x3A;
constexpr int userPrivilege = 2;

struct IpmiAnswer
{
    uint8_t cc;
    Bytes data;
    bool operator==(const IpmiAnswer&) const = default;
};

// An OEM request through the IPMI daemon's execute method (busctl), as the
// system interface or, with `privilege`, as a session of that level.
IpmiAnswer execute(uint8_t cmd, const Bytes& data,
                   std::optional<int> privilege = std::nullopt);

// An OEM request through ipmitool -I dummy raw. The completion code comes
// from ipmitool's error message, the data from its printed bytes.
IpmiAnswer ipmitoolRaw(uint8_t cmd, const Bytes& data);

struct EventLogEntry
{
    std::string message;
    std::string severity; // the level's last word: "Warning", ...
    bool operator==(const EventLogEntry&) const = default;
};

// The stand-in logging service's entries, oldest first.
std::vector<EventLogEntry> eventLog();

// One call that a stand-in service received.
struct ReceivedCall
{
    std::string path;
    std::string interface;
    std::string member;
    std::string signature;
    std::string argumentsJson;
};

// The stand-ins' test control.
void resetServices();
std::vector<ReceivedCall> receivedCalls();
void injectError(const std::string& interface, const std::string& member,
                 const std::string& errorName, const std::string& errorMessage,
                 uint32_t count);
// As injectError, for the `member` ("Get" or "Set") calls of the Properties
// interface about one property only.
void injectPropertyError(const std::string& member,
                         const std::string& propertyInterface,
                         const std::string& property,
                         const std::string& errorName,
                         const std::string& errorMessage, uint32_t count);

// How many journal entries hold exactly `message` at `priority`, once the
// journal has taken in everything logged before this call.
size_t journalCount(const std::string& message, int priority);

// The values of `field` in the journal entries that hold exactly `message`
// at `priority`, oldest first, once the journal has taken in everything
// logged before this call.
std::vector<std::string> journalFieldValues(const std::string& message,
                                            int priority,
                                            const std::string& field);

// Journal entries at ERR written by the IPMI daemon's process, counted as
// journalCount does.
size_t daemonErrorCount();

// What the IPMI daemon (and so the provider) wrote to standard error.
std::string daemonLog();

} // namespace oem_sandbox
