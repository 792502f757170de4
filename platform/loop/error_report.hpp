#pragma once

#include <source_location>
#include <string>

namespace loop
{

// Reports a failure of the daemon or of what it runs: one line on standard
// error after the program's name, and one journal entry at error priority
// carrying the caller's source location. Never throws.
void reportError(const std::string& text, const std::source_location& location =
                                              std::source_location::current());

} // namespace loop
