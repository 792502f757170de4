#pragma once

#include "ipmid/api.hpp"
#include "logging/event_log.hpp"

#include <string>
#include <string_view>

namespace ipmi
{

// A request that a handler refuses: the reason for its journal message and
// the completion code it answers with. The code is not always an error:
// some records are refused with 0x00.
struct Rejection
{
    ipmi_ret_t completionCode;
    std::string reason;

    bool operator==(const Rejection&) const = default;
};

// Writes the one journal message at ERR of a refused request,
// "<handler>: <reason>", and returns the rejection's completion code.
// Never throws.
ipmi_ret_t reject(std::string_view handler, const Rejection& rejection);

// A BIOS report: one event-log entry with this message and level.
struct BiosReport
{
    std::string message;
    logging::EventLevel level;

    bool operator==(const BiosReport&) const = default;
};

// Creates the report's event-log entry through ipmi::dbus, then writes its
// message and a newline to standard error. An entry that cannot be created
// is journalled and skipped (see logging::commitEvent); never throws.
void commitBiosReport(const BiosReport& report);

} // namespace ipmi
