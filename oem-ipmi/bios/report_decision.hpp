#pragma once

#include "frame/reporting.hpp"

#include <string_view>
#include <variant>

namespace ipmi
{

// A record that is accepted with 0x00 and leaves no trace.
struct Ignored
{
    bool operator==(const Ignored&) const = default;
};

// What a BIOS-reporting handler does with one request: refuse it, accept it
// silently, or accept it and log a report.
using ReportDecision = std::variant<Rejection, Ignored, BiosReport>;

// Carries out a decision for `handler`: the rejection's journal message, or
// the report's event-log entry and its copy on standard error. Returns the
// completion code. Never throws.
ipmi_ret_t carryOut(std::string_view handler, const ReportDecision& decision);

} // namespace ipmi
