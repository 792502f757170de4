/*
 * Reports a failure as one prefixed standard-error line and one error-priority journal entry
 * carrying the caller's location.
 */
#include "daemon/error_report.hpp"

#include "logging/journal.hpp"

#include <cstdio>

namespace ipmid
{

void reportError(const std::string& text, const std::source_location& location)
{
    std::fprintf(stderr, "standin-ipmid: %s\n", text.c_str());
    logging::log(logging::Priority::err, text, std::nullopt, location);
}

} // namespace ipmid
