/*
 * Prints the text after the program's short name on standard error, then logs it to the journal at
 * error priority with the caller's location.
 */
#include "loop/error_report.hpp"

#include "logging/journal.hpp"

#include <cerrno>
#include <cstdio>

namespace loop
{

void reportError(const std::string& text, const std::source_location& location)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 text.c_str());
    logging::log(logging::Priority::err, text, std::nullopt, location);
}

} // namespace loop
