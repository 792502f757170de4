// How the script's output is cut into entries and cleaned for D-Bus.
#include "script_output.hpp"

#include <gtest/gtest.h>

namespace
{

using kelvo::wifi::splitScriptOutput;
using Entries = std::vector<std::string>;
using namespace std::string_literals;

// What an invalid byte sequence becomes in an entry.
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
    // "126 characters fit" is 126 bytes plus newline, exactly one 127-byte read; "127 characters"
    // fills a read, so the newline is left to a read of its own.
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
        // The case name is printed on failure, so one failing case does not hide the others.
        EXPECT_EQ(splitScriptOutput(c.output), c.expected) << c.name;
    }
}

TEST(ScriptOutputTest, EntriesAreValidUtf8EvenWhereTheSplitCutsACharacter)
{
    // 126 ASCII characters, then a two-byte character across the 127 limit.
    const std::string output = std::string(126, 'a') + "\xC3\xA9\n";
    // The 127-byte read ends inside the two-byte character: its lead byte becomes a replacement,
    // and the continuation byte with the newline makes a second entry of one replacement.
    EXPECT_EQ(splitScriptOutput(output),
              (Entries{std::string(126, 'a') + replacement, replacement}));
    // A lone byte 0xE9 followed by a tab is not valid UTF-8; it is replaced and the tab dropped.
    EXPECT_EQ(splitScriptOutput("Caf\xE9\tNet\n"),
              Entries{"Caf" + replacement + "Net"});
}

} // namespace
