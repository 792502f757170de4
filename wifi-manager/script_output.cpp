/*
 * Cuts output incrementally: add moves bytes into unfinished_ until a newline or maxEntryLength,
 * checks the byte budget, then emit cleans the entry, charges used_ and calls the handler.
 * overflow latches overflowed_, after which add and finish take nothing more.
 */
#include "script_output.hpp"

#include "text/utf8.hpp"

#include <algorithm>

namespace kelvo::wifi
{

namespace
{

// One entry as the line reader hands it over, cleaned for D-Bus.
std::string cleanEntry(std::string_view raw)
{
    // The zero-byte cut comes first, so text after a zero is dropped before newlines and tabs are
    // removed; with no zero, npos keeps the whole entry.
    raw = raw.substr(0, raw.find('\0'));
    std::string kept;
    kept.reserve(raw.size());
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(kept),
                 [](char c) { return c != '\n' && c != '\t'; });
    return text::toValidUtf8(kept);
}

} // namespace

OutputSplitter::OutputSplitter(std::size_t limit, EntryHandler onEntry)
    : limit_(limit), onEntry_(std::move(onEntry))
{
    unfinished_.reserve(maxEntryLength);
}

bool OutputSplitter::add(std::string_view piece)
{
    if (overflowed_)
    {
        return false;
    }
    while (!piece.empty())
    {
        // The window never exceeds what the entry still has room for: with 100 bytes held, at most
        // 27 more are taken.
        const auto window =
            piece.substr(0, maxEntryLength - unfinished_.size());
        const std::size_t newline = window.find('\n');
        const std::size_t length =
            newline == std::string_view::npos ? window.size() : newline + 1;
        unfinished_.append(piece.substr(0, length));
        piece.remove_prefix(length);
        // An entry costs at least its bytes as read.
        if (unfinished_.size() + entryFraming > limit_ - used_)
        {
            return overflow();
        }
        // An entry full at 127 bytes is emitted before its newline is seen, so "127 chars\n"
        // yields that entry and then an empty one.
        if ((newline != std::string_view::npos ||
             unfinished_.size() == maxEntryLength) &&
            !emit())
        {
            return false;
        }
    }
    return true;
}

void OutputSplitter::finish()
{
    if (!overflowed_ && !unfinished_.empty())
    {
        emit();
    }
}

std::size_t OutputSplitter::room() const noexcept
{
    const std::size_t taken = used_ + entryFraming + unfinished_.size();
    return overflowed_ || taken >= limit_ ? 0 : limit_ - taken;
}

bool OutputSplitter::emit()
{
    const std::string entry = cleanEntry(unfinished_);
    // Cleaning can grow an entry: each invalid byte becomes the three-byte U+FFFD, so 127 invalid
    // bytes cost up to 381 plus framing.
    const std::size_t cost =
        std::max(unfinished_.size(), entry.size()) + entryFraming;
    if (cost > limit_ - used_)
    {
        return overflow();
    }
    used_ += cost;
    unfinished_.clear();
    onEntry_(entry);
    return true;
}

bool OutputSplitter::overflow() noexcept
{
    overflowed_ = true;
    unfinished_.clear();
    return false;
}

} // namespace kelvo::wifi
