#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace fuzz
{

// A property of the step under test that must hold for every input; a
// failure aborts, which libFuzzer reports as a finding with its input.
inline void require(bool holds)
{
    if (!holds)
    {
        std::abort();
    }
}

// A heap block of exactly `size` bytes, so that AddressSanitizer reports any
// access past its end. Records shorter than `size` are padded with zeros.
inline std::vector<uint8_t> exactCopy(const uint8_t* data, size_t available,
                                      size_t size)
{
    std::vector<uint8_t> block(size);
    std::memcpy(block.data(), data, available < size ? available : size);
    return block;
}

// A text buffer of exactly `size` bytes; require() that what was written in
// it is a terminated text.
class TextBuffer
{
  public:
    explicit TextBuffer(size_t size) : bytes(size, '\x7f') {}

    char* data() { return bytes.data(); }

    // The text's length; aborts if no terminator was written.
    size_t length() const
    {
        const void* end = std::memchr(bytes.data(), '\0', bytes.size());
        require(end != nullptr);
        return static_cast<size_t>(static_cast<const char*>(end) -
                                   bytes.data());
    }

  private:
    std::vector<char> bytes;
};

// Reads an input front to back; past its end every byte reads as zero.
class Reader
{
  public:
    Reader(const uint8_t* data, size_t size) : rest(data, size) {}

    bool empty() const { return rest.empty(); }

    uint8_t byte()
    {
        if (rest.empty())
        {
            return 0;
        }
        const uint8_t value = rest.front();
        rest = rest.subspan(1);
        return value;
    }

    // A text of a two-byte length (high byte first) and as many bytes as
    // that and the input allow; it may hold any byte, zero too.
    std::string text()
    {
        const size_t high = byte();
        const size_t wanted = high << 8 | byte();
        const auto bytes =
            rest.first(wanted < rest.size() ? wanted : rest.size());
        rest = rest.subspan(bytes.size());
        return {bytes.begin(), bytes.end()};
    }

    // The rest of the input, in a heap block of its exact size.
    std::vector<uint8_t> remaining()
    {
        std::vector<uint8_t> bytes(rest.begin(), rest.end());
        rest = {};
        return bytes;
    }

  private:
    std::span<const uint8_t> rest;
};

} // namespace fuzz
