#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::wifi
{

// Longest entry read in one go: a 128-byte line buffer less its terminator.
inline constexpr std::size_t maxEntryLength = 127;

// Splits a script's whole standard output into entries, read as a line
// reader with a 128-byte buffer reads them: each read ends after a newline,
// after 127 bytes or at the end of the output, and yields one entry. So a
// line of 127 characters gives that line and then an empty entry, and a line
// of 200 characters gives entries of 127 and 73. Within an entry a zero byte
// ends the text; every newline and tab is removed; bytes that are not valid
// UTF-8 become U+FFFD. Empty output gives no entries. Never throws except
// std::bad_alloc.
std::vector<std::string> splitScriptOutput(std::string_view output);

} // namespace kelvo::wifi
