// Bytes bound for D-Bus strings are made valid UTF-8, one U+FFFD per bad byte,
// and the noncharacters that sd-bus refuses become one U+FFFD each.
#include "text/utf8.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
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
        {"invalid lead bytes", "\xF8\xFF", replacement + replacement},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(toValidUtf8(c.text), c.expected) << c.name;
    }
}

// Well-formed, but refused by sd-bus: each becomes one U+FFFD; its
// neighbours are kept.
TEST(Utf8Test, NoncharacterBecomesOneReplacement)
{
    struct Case
    {
        std::string name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"U+FDCF kept", "\xEF\xB7\x8F", "\xEF\xB7\x8F"},
        {"U+FDD0", "\xEF\xB7\x90", replacement},
        {"U+FDEF", "\xEF\xB7\xAF", replacement},
        {"U+FDF0 kept", "\xEF\xB7\xB0", "\xEF\xB7\xB0"},
        {"U+FFFD kept", replacement, replacement},
        {"U+FFFE", "\xEF\xBF\xBE", replacement},
        {"U+FFFF", "\xEF\xBF\xBF", replacement},
        {"U+10000 kept", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"U+1FFFD kept", "\xF0\x9F\xBF\xBD", "\xF0\x9F\xBF\xBD"},
        {"U+1FFFE", "\xF0\x9F\xBF\xBE", replacement},
        {"U+1FFFF", "\xF0\x9F\xBF\xBF", replacement},
        {"U+10FFFD kept", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
        {"U+10FFFE", "\xF4\x8F\xBF\xBE", replacement},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", replacement},
        {"within text",
         "ST\xEF\xB7\x90"
         "2000",
         "ST" + replacement + "2000"},
        {"two in a row", "\xEF\xBF\xBF\xF0\x9F\xBF\xBE",
         replacement + replacement},
        {"beside a bad byte", "\xEF\xB7\x90\xE9", replacement + replacement},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(toValidUtf8(c.text), c.expected) << c.name;
    }
}

std::string encoded(char32_t codePoint)
{
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (codePoint < 0x80)
    {
        return {byte(codePoint)};
    }
    if (codePoint < 0x800)
    {
        return {byte(0xC0 | codePoint >> 6), byte(0x80 | (codePoint & 0x3F))};
    }
    if (codePoint < 0x10000)
    {
        return {byte(0xE0 | codePoint >> 12),
                byte(0x80 | (codePoint >> 6 & 0x3F)),
                byte(0x80 | (codePoint & 0x3F))};
    }
    return {byte(0xF0 | codePoint >> 18), byte(0x80 | (codePoint >> 12 & 0x3F)),
            byte(0x80 | (codePoint >> 6 & 0x3F)),
            byte(0x80 | (codePoint & 0x3F))};
}

// Every scalar value: the 66 noncharacters are replaced, all others kept.
TEST(Utf8Test, KeepsEveryScalarValueButTheNoncharacters)
{
    std::set<char32_t> noncharacters;
    for (char32_t c = 0xFDD0; c <= 0xFDEF; ++c)
    {
        noncharacters.insert(c);
    }
    for (char32_t plane = 0; plane <= 0x10; ++plane)
    {
        noncharacters.insert(plane << 16 | 0xFFFE);
        noncharacters.insert(plane << 16 | 0xFFFF);
    }
    ASSERT_EQ(noncharacters.size(), 66U);
    std::size_t replaced = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
    {
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            continue;
        }
        const std::string sequence = encoded(c);
        const std::string repaired = toValidUtf8(sequence);
        if (noncharacters.contains(c))
        {
            replaced += repaired == replacement;
        }
        else if (repaired != sequence)
        {
            ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(c)
                          << " not kept";
        }
    }
    EXPECT_EQ(replaced, noncharacters.size());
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
// (80-BF) and then 80 bytes up to the row's length: the sequence is kept
// whole when the table allows its second byte, and is otherwise one
// replacement per byte, since no continuation byte stands on its own. The 80
// fill never makes a noncharacter (those end in 90-AF after B7, or in BE/BF).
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
            sequence.resize(length, '\x80');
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
