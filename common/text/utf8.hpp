#pragma once

#include <string>
#include <string_view>

namespace text
{

// `text` with each byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, one per byte, and each noncharacter (U+FDD0..U+FDEF,
// U+xFFFE and U+xFFFF of every plane) replaced by one U+FFFD; everything else
// kept as it is. Host and script bytes pass through this before they go into
// a D-Bus string: sd-bus refuses a string with any of those, which would fail
// the whole message. A zero byte is kept; callers end their texts at the
// first one, as a D-Bus string ends there.
std::string toValidUtf8(std::string_view text);

} // namespace text
