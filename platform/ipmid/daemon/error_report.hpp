#pragma once

#include <string>

namespace ipmid
{

// Reports a failure of the daemon or of a provider: one line on standard
// error and one journal entry at error priority. Never throws.
void reportError(const std::string& text);

} // namespace ipmid
