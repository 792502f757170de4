// The UTF-8 repair of host and script bytes. Input: any bytes. sd-bus itself
// is the judge: whatever the repair returns, sd-bus must take as a string and
// give back unchanged, and a text that sd-bus takes as it is must come out of
// the repair unchanged.
#include "checks.hpp"
#include "dbus_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string repaired = text::toValidUtf8(input);
    fuzz::require(repaired.size() <= 3 * input.size());
    fuzz::require(text::toValidUtf8(repaired) == repaired);

    // A zero byte is kept and ends a D-Bus string, so each piece between
    // zero bytes is one text for sd-bus; the repair of the whole is the
    // repairs of the pieces joined by the zero bytes.
    std::string joined;
    std::string_view rest = input;
    while (true)
    {
        const size_t end = std::min(rest.find('\0'), rest.size());
        const std::string_view piece = rest.substr(0, end);
        const std::string pieceRepaired = text::toValidUtf8(piece);
        // What sd-bus takes is kept; anything else is repaired into what
        // it takes.
        if (fuzz::busTakes(piece))
        {
            fuzz::require(pieceRepaired == piece);
        }
        else
        {
            fuzz::require(pieceRepaired != piece &&
                          fuzz::isDBusText(pieceRepaired));
        }
        joined += pieceRepaired;
        if (end == rest.size())
        {
            break;
        }
        joined += '\0';
        rest.remove_prefix(end + 1);
    }
    fuzz::require(joined == repaired);
    return 0;
}
