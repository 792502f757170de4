// Bytes bound for D-Bus strings are made valid UTF-8, one U+FFFD per bad byte.
#include "text/utf8.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using text::toValidUtf8;

const std::string replacement = "\xEF\xBF\xBD";

TEST(Utf8Test, InvalidUtf8BecomesOneReplacementPerByte)
{
    struct Case
    {
        std::string name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii", "Home-Net 5G", "Home-Net 5G"},
        {"two-byte", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"three-byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four-byte", "\xF0\x9F\x93\xB6", "\xF0\x9F\x93\xB6"},
        {"lone continuation", "a\x80z", "a" + replacement + "z"},
        {"latin-1 byte", "Caf\xE9", "Caf" + replacement},
        {"truncated three-byte", "\xE2\x82", replacement + replacement},
        {"truncated then ascii", "\xE2\x82z", replacement + replacement + "z"},
        {"overlong two-byte", "\xC0\xAF", replacement + replacement},
        {"overlong three-byte", "\xE0\x80\xAF",
         replacement + replacement + replacement},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF",
         replacement + replacement + replacement + replacement},
        {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80",
         replacement + replacement + replacement + replacement},
        {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"invalid lead bytes", "\xF8\xFF", replacement + replacement},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(toValidUtf8(c.text), c.expected) << c.name;
    }
}

// The well-formed multi-byte sequences as Unicode lists them: by lead byte,
// the sequence's length and the allowed range of its second byte; every later
// byte is 80-BF. No other byte above 7F starts a sequence (80-C1, F5-FF).
struct WellFormedRow
{
    std::uint8_t leadLow;
    std::uint8_t leadHigh;
    std::size_t length;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

const std::vector<WellFormedRow> wellFormedTable = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const WellFormedRow* rowOf(std::uint8_t lead)
{
    for (const auto& row : wellFormedTable)
    {
        if (lead >= row.leadLow && lead <= row.leadHigh)
        {
            return &row;
        }
    }
    return nullptr;
}

// Every byte above ASCII as a lead, followed by every continuation byte
// (80-BF) and then continuation bytes up to the row's length: the sequence
// is kept whole when the table allows its second byte, and is otherwise one
// replacement per byte, since no continuation byte stands on its own.
TEST(Utf8Test, FollowsTheWellFormedTable)
{
    for (int lead = 0x80; lead <= 0xFF; ++lead)
    {
        const WellFormedRow* row = rowOf(static_cast<std::uint8_t>(lead));
        const std::size_t length = row ? row->length : 2;
        for (int second = 0x80; second <= 0xBF; ++second)
        {
            std::string sequence{static_cast<char>(lead),
                                 static_cast<char>(second)};
            sequence.resize(length, '\xA5');
            const bool wellFormed = row != nullptr &&
                                    second >= row->secondLow &&
                                    second <= row->secondHigh;
            std::string expected;
            for (std::size_t i = 0; i < length; ++i)
            {
                expected += replacement;
            }
            EXPECT_EQ(toValidUtf8(sequence), wellFormed ? sequence : expected)
                << std::hex << "lead " << lead << " second " << second;
        }
    }
}

} // namespace
