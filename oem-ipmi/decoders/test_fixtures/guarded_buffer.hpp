#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace decoders::test_fixtures
{

// A text buffer prefilled with a guard byte that no decoder writes, so a test
// sees both the text and whether anything past its terminator was touched.
class GuardedBuffer
{
  public:
    static constexpr char guard = '\x7f';
    static constexpr std::size_t size = 512;

    GuardedBuffer() { bytes.fill(guard); }

    char* data() { return bytes.data(); }

    // The text up to its terminator, or every byte if there is none.
    std::string text() const
    {
        return {bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0')};
    }

    // True if a terminator was written and every byte after it keeps the
    // guard.
    bool onlyTextWritten() const
    {
        const auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return end != bytes.end() &&
               std::all_of(end + 1, bytes.end(),
                           [](char c) { return c == guard; });
    }

  private:
    std::array<char, size> bytes{};
};

} // namespace decoders::test_fixtures
