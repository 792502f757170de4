#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::wifi
{

// Longest entry read in one go: a 128-byte line buffer less its terminator.
inline constexpr std::size_t maxEntryLength = 127;

// Room a D-Bus string may take beyond its text: length, terminator and
// alignment.
inline constexpr std::size_t entryFraming = 8;

// Receives one entry of a script's output.
using EntryHandler = std::function<void(const std::string& entry)>;

// Cuts a script's standard output into entries as it arrives, as a line
// reader with a 128-byte buffer reads them: each read ends after a newline,
// after 127 bytes or at the end of the output, and yields one entry. So a
// line of 127 characters gives that line and then an empty entry, and a line
// of 200 characters gives entries of 127 and 73. Within an entry a zero byte
// ends the text; every newline and tab is removed; bytes that are not valid
// UTF-8 become U+FFFD. Empty output gives no entries. Each entry goes to the
// handler as soon as it is complete, however the output is cut into pieces.
//
// At most `limit` bytes are accepted: each entry counts the larger of its
// size as read and as cleaned, plus entryFraming. So neither the output read
// nor a D-Bus reply carrying the entries passes `limit`. The first entry that
// cannot fit ends the output: it and everything after it are dropped.
class OutputSplitter
{
  public:
    OutputSplitter(std::size_t limit, EntryHandler onEntry);

    // Takes the next piece of output; false once the output has passed the
    // limit, after which nothing more is taken. Throws what the handler
    // throws, and std::bad_alloc.
    bool add(std::string_view piece);

    // The end of the output: hands on the entry it left unfinished, if any.
    // Throws what the handler throws, and std::bad_alloc.
    void finish();

    // How many more bytes of output may still be accepted: a piece one byte
    // longer passes the limit.
    std::size_t room() const noexcept;

  private:
    // Hands on the unfinished entry; false when it does not fit.
    bool emit();
    // Ends the output at the limit; returns false.
    bool overflow() noexcept;

    std::size_t limit_;
    EntryHandler onEntry_;
    std::string unfinished_;
    std::size_t used_ = 0;
    bool overflowed_ = false;
};

} // namespace kelvo::wifi
