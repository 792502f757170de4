#pragma once

#include <string>
#include <string_view>

namespace text
{

// `text` with each byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, one per byte; everything else kept as it is. Host and
// script bytes pass through this before they go into a D-Bus string, which
// must be valid UTF-8.
std::string toValidUtf8(std::string_view text);

} // namespace text
