/*
 * Turns a handler's refusal into one ERR journal line plus its completion code, and sends each
 * BIOS report to both the event log and standard error.
 */
#include "frame/reporting.hpp"

#include "frame/dbus.hpp"
#include "logging/journal.hpp"

#include <iostream>

namespace ipmi
{

ipmi_ret_t reject(std::string_view handler, const Rejection& rejection)
{
    logging::log(logging::Priority::err,
                 std::string(handler) + ": " + rejection.reason);
    return rejection.completionCode;
}

void commitBiosReport(const BiosReport& report)
{
    logging::commitEvent(dbus, report.message, report.level);
    // The newline is joined to the message before writing, and the stream is flushed.
    std::cerr << report.message + '\n' << std::flush;
}

} // namespace ipmi
