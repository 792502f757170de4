#include "text/utf8.hpp"

#include <cstdint>

namespace text
{

namespace
{

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point that the well-formed sequence `sequence` encodes.
char32_t codePointOf(std::string_view sequence)
{
    const auto lead = static_cast<std::uint8_t>(sequence[0]);
    if (sequence.size() == 1)
    {
        return lead;
    }
    // The lead keeps 7 - length payload bits, each later byte 6.
    char32_t codePoint = lead & (0x7F >> sequence.size());
    for (const char byte : sequence.substr(1))
    {
        codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(byte) & 0x3F);
    }
    return codePoint;
}

// The noncharacters U+FDD0..U+FDEF and U+xFFFE/U+xFFFF of every plane:
// well-formed, yet sd-bus refuses a string that holds one.
bool isNoncharacter(char32_t codePoint)
{
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) ||
           (codePoint & 0xFFFE) == 0xFFFE;
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one. The ranges for the second byte rule out
// overlong forms, surrogates and code points above U+10FFFF.
std::size_t wellFormedLength(std::string_view text)
{
    const auto byte = [&](std::size_t i)
    { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
    {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
    {
        return 0;
    }
    if (text.size() < length || byte(1) < secondLow || byte(1) > secondHigh)
    {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i)
    {
        if (!isContinuation(byte(i)))
        {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string toValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty())
    {
        const std::size_t length = wellFormedLength(text);
        if (length == 0)
        {
            valid += replacementCharacter;
            text.remove_prefix(1);
        }
        else
        {
            const auto sequence = text.substr(0, length);
            if (isNoncharacter(codePointOf(sequence)))
            {
                valid += replacementCharacter;
            }
            else
            {
                valid += sequence;
            }
            text.remove_prefix(length);
        }
    }
    return valid;
}

} // namespace text
