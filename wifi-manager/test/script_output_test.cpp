// How the script's output is cut into entries and cleaned for D-Bus.
#include "script_output.hpp"

#include <gtest/gtest.h>

namespace
{

using kelvo::wifi::splitScriptOutput;
using kelvo::wifi::toValidUtf8;
using Entries = std::vector<std::string>;
using namespace std::string_literals;

const std::string replacement = "\xEF\xBF\xBD";

TEST(ScriptOutputTest, SplitsAsALineReaderWithA128ByteBuffer)
{
    struct Case
    {
        std::string name;
        std::string output;
        Entries expected;
    };
    const std::string line127(127, 'a');
    const std::string line200 = std::string(127, 'b') + std::string(73, 'c');
    const Case cases[] = {
        {"empty output", "", {}},
        {"one line", "HomeNet\n", {"HomeNet"}},
        {"no final newline", "HomeNet", {"HomeNet"}},
        {"several lines in order", "None\nmore\n", {"None", "more"}},
        {"empty line", "a\n\nb\n", {"a", "", "b"}},
        {"blanks kept", "  Home Net \n", {"  Home Net "}},
        {"tabs removed anywhere", "\tHome\tNet\t\n", {"HomeNet"}},
        {"carriage return kept", "Net\r\n", {"Net\r"}},
        {"127 characters give a second empty entry",
         line127 + "\n",
         {line127, ""}},
        {"126 characters fit",
         std::string(126, 'd') + "\n",
         {std::string(126, 'd')}},
        {"200 characters give 127 and 73",
         line200 + "\nnext\n",
         {std::string(127, 'b'), std::string(73, 'c'), "next"}},
        {"254 characters without newline",
         std::string(254, 'e'),
         {std::string(127, 'e'), std::string(127, 'e')}},
        {"zero byte ends the entry", "Home\0Net\nnext\n"s, {"Home", "next"}},
        {"zero byte first", "\0abc\n"s, {""}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(splitScriptOutput(c.output), c.expected) << c.name;
    }
}

TEST(ScriptOutputTest, InvalidUtf8BecomesOneReplacementPerByte)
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

TEST(ScriptOutputTest, EntriesAreValidUtf8EvenWhereTheSplitCutsACharacter)
{
    // 126 ASCII characters, then a two-byte character across the 127 limit.
    const std::string output = std::string(126, 'a') + "\xC3\xA9\n";
    EXPECT_EQ(splitScriptOutput(output),
              (Entries{std::string(126, 'a') + replacement, replacement}));
    EXPECT_EQ(splitScriptOutput("Caf\xE9\tNet\n"),
              Entries{"Caf" + replacement + "Net"});
}

} // namespace
