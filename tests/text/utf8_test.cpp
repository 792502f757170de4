// Bytes bound for D-Bus strings are made valid UTF-8, one U+FFFD per bad byte.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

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

} // namespace
