// How the script's output is cut into entries and cleaned for D-Bus.
#include "script_output.hpp"

#include <gtest/gtest.h>

namespace
{

using kelvo::wifi::OutputSplitter;
using Entries = std::vector<std::string>;
using namespace std::string_literals;

// The bytes each invalid sequence becomes in a cleaned entry.
const std::string replacement = "\xEF\xBF\xBD";

// 2^30 bytes, far more than any output here, so add never refuses.
constexpr std::size_t noLimit = std::size_t{1} << 30;

// The entries of `output` handed over in pieces of `pieceSize` bytes.
Entries split(std::string_view output, std::size_t pieceSize)
{
    Entries entries;
    OutputSplitter splitter(noLimit, [&](const std::string& entry)
                            { entries.push_back(entry); });
    // The last piece is shortened to what is left: 5 bytes in pieces of 2 are added as 2, 2 and 1.
    for (; !output.empty(); output.remove_prefix(pieceSize))
    {
        pieceSize = std::min(pieceSize, output.size());
        EXPECT_TRUE(splitter.add(output.substr(0, pieceSize)));
    }
    // Flushes an entry that had no final newline.
    splitter.finish();
    return entries;
}

// The entries of the whole `output`, which must come out the same when it
// arrives byte by byte.
Entries splitWhole(std::string_view output)
{
    // A piece one byte longer than the output hands it all to a single add; the byte-by-byte split
    // then checks that state carries across calls.
    auto entries = split(output, output.size() + 1);
    EXPECT_EQ(split(output, 1), entries);
    return entries;
}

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
    // A 127-byte line fills one read, so its newline is read alone and gives an empty entry; 200
    // bytes split 127 and 73. A zero byte ends the entry and the rest of that line is dropped, so
    // "Home\0Net\n" gives only "Home".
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
        EXPECT_EQ(splitWhole(c.output), c.expected) << c.name;
    }
}

TEST(ScriptOutputTest, EntriesAreValidUtf8EvenWhereTheSplitCutsACharacter)
{
    // 126 ASCII characters, then a two-byte character across the 127 limit.
    const std::string output = std::string(126, 'a') + "\xC3\xA9\n";
    // The 127th byte is the lead byte of the two-byte character, so the first entry ends with a
    // lone lead byte and the next holds only the continuation byte; each is replaced.
    EXPECT_EQ(splitWhole(output),
              (Entries{std::string(126, 'a') + replacement, replacement}));
    EXPECT_EQ(splitWhole("Caf\xE9\tNet\n"),
              Entries{"Caf" + replacement + "Net"});
}

TEST(ScriptOutputTest, AcceptsEntriesUpToTheLimitWithTheirFraming)
{
    // Each entry counts the larger of its bytes as read (newline included)
    // and as cleaned, plus 8.
    struct Case
    {
        std::string name;
        std::size_t limit;
        std::string output;
        Entries expected;
        bool accepted;
    };
    // Each lone byte becomes a three-byte replacement, so 3 bytes read clean to 6.
    const std::string twoInvalid = "\xE9\xE9\n"; // 3 bytes read, 6 cleaned
    // "ab\n" costs max(3, 2) + 8 = 11, so two lines need 22; three empty lines cost 27 and the
    // third passes 18; the two replacements cost 6 + 8 = 14; the unfinished "abc" costs 3 + 8 =
    // 11; in the last case "ab\n" fills 11 exactly and "cdefgh\n" overflows.
    const Case cases[] = {
        {"two lines fit exactly", 22, "ab\ncd\n", {"ab", "cd"}, true},
        {"the second line is one byte over", 21, "ab\ncd\n", {"ab"}, false},
        {"empty lines cost 9 each", 18, "\n\n\n", {"", ""}, false},
        {"replacements count as cleaned",
         14,
         twoInvalid,
         {replacement + replacement},
         true},
        {"replacements one byte over", 13, twoInvalid, {}, false},
        {"an unfinished last entry fits", 11, "abc", {"abc"}, true},
        {"an unfinished last entry over", 10, "abc", {}, false},
        {"nothing after the first overflow",
         11,
         "ab\ncdefgh\nx\n",
         {"ab"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Entries entries;
        OutputSplitter splitter(c.limit, [&](const std::string& entry)
                                { entries.push_back(entry); });
        const bool accepted = splitter.add(c.output);
        EXPECT_EQ(accepted, c.accepted);
        if (!accepted)
        {
            // Once add has refused, it keeps refusing, even for a short line.
            EXPECT_FALSE(splitter.add("z\n"));
        }
        splitter.finish();
        EXPECT_EQ(entries, c.expected);
    }
}

TEST(ScriptOutputTest, RoomIsWhatStillFitsOneByteMorePassesTheLimit)
{
    for (const std::string start : {"", "ab\n", "ab\ncd"})
    {
        SCOPED_TRACE(start);
        OutputSplitter splitter(64, [](const std::string&) {});
        ASSERT_TRUE(splitter.add(start));
        const std::size_t room = splitter.room();
        ASSERT_GT(room, 0u);
        // The room bytes have no newline, so they extend the current unfinished entry up to the
        // limit.
        EXPECT_TRUE(splitter.add(std::string(room, 'x')));
        EXPECT_EQ(splitter.room(), 0u);
        EXPECT_FALSE(splitter.add("x"));
    }
}

} // namespace
