#pragma once

#include <cstdint>

namespace decoders::memory_warning
{

// The major code whose text is a format embedding the minor code as a UPI
// port number instead of a fixed text.
inline constexpr uint8_t upiLinkFailureMajor = 0x58;

// The fixed text for a (major, minor) pair: the minor code's own text if the
// major code lists it, else the major code's default text. Returns nullptr for
// a major code without fixed texts (unknown codes and upiLinkFailureMajor).
// The returned text is static and NUL-terminated.
const char* fixedText(uint8_t major, uint8_t minor) noexcept;

} // namespace decoders::memory_warning
