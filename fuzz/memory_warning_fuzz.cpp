// Input: major code, minor code, then the buffer size as a signed byte.
#include "checks.hpp"
#include "decoders/memory_warning.hpp"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
    {
        return 0;
    }
    const auto len = static_cast<int32_t>(static_cast<int8_t>(data[2]));
    const auto room = static_cast<size_t>(std::max(len, int32_t{0}));
    std::vector<char> out(room, '\x7f');
    const int32_t full = oem_orsk_parse_warning_message(
        data[0], data[1], room == 0 ? nullptr : out.data(), len);
    fuzz::require(full > 0);
    if (room > 0)
    {
        // The text is the full text cut to the buffer, always terminated.
        const size_t kept = std::min(static_cast<size_t>(full), room - 1);
        fuzz::require(std::strlen(out.data()) == kept);
    }
    return 0;
}
