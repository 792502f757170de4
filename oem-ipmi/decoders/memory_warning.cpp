#include "decoders/memory_warning.hpp"

#include "decoders/memory_warning_texts.hpp"

#include <algorithm>
#include <cstdio>

namespace
{

constexpr const char* upiLinkFailureName = "WARN_UPI_LINK_FAILURE_IN_FAST_MODE";

} // namespace

int32_t oem_orsk_parse_warning_message(uint8_t major, uint8_t minor, char* out,
                                       int32_t len)
{
    namespace texts = decoders::memory_warning;

    // snprintf takes the size as size_t, where a negative size would turn
    // into a huge one: a negative size stores nothing, as 0 does.
    const auto size = static_cast<size_t>(std::max(len, int32_t{0}));

    if (major == texts::upiLinkFailureMajor)
    {
        return std::snprintf(out, size, "%s (Port: %d)", upiLinkFailureName,
                             static_cast<int>(minor));
    }
    if (const char* text = texts::fixedText(major, minor); text != nullptr)
    {
        // Through "%s" so that no character of the text acts as a directive.
        return std::snprintf(out, size, "%s", text);
    }
    return std::snprintf(
        out, size,
        "Cannot decode error code [Major-code:0x%02X; Minor-code:0x%02X]",
        static_cast<unsigned>(major), static_cast<unsigned>(minor));
}
