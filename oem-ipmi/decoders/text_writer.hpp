#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace decoders
{

// Appends pieces of a text to a caller's buffer that is known to be large
// enough, without formatting machinery: the decoders run once per record
// field and stay far cheaper than snprintf this way. finish() writes the
// terminator; nothing checks the buffer's size.
class TextWriter
{
  public:
    explicit TextWriter(char* out) noexcept : cursor(out) {}

    TextWriter& text(std::string_view piece) noexcept
    {
        std::memcpy(cursor, piece.data(), piece.size());
        cursor += piece.size();
        return *this;
    }

    // `value` in decimal, without leading zeros.
    TextWriter& decimal(unsigned value) noexcept
    {
        char digits[10];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
        {
            *cursor++ = digits[--count];
        }
        return *this;
    }

    // The low `count` nibbles of `value` as upper-case hexadecimal digits,
    // most significant first, zero-padded.
    TextWriter& hex(unsigned value, int count) noexcept
    {
        constexpr std::string_view digits = "0123456789ABCDEF";
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
        {
            *cursor++ = digits[(value >> shift) & 0x0F];
        }
        return *this;
    }

    void finish() noexcept { *cursor = '\0'; }

  private:
    char* cursor;
};

// Writes `piece` and its terminator.
inline void writeText(char* out, std::string_view piece) noexcept
{
    TextWriter(out).text(piece).finish();
}

// The hexadecimal form of an identifier without a name: "00A5h".
inline void writeIdentifier(char* out, uint16_t id) noexcept
{
    TextWriter(out).hex(id, 4).text("h").finish();
}

} // namespace decoders
