#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace oem_test
{

// A request in a heap buffer of exactly its length, so that reading past its
// end is a heap overflow that ASan or valgrind reports. An empty request has
// a null pointer, as the IPMI daemon may hand over.
class ExactRequest
{
  public:
    explicit ExactRequest(std::span<const uint8_t> bytes)
        : buffer_(bytes.empty() ? nullptr : new uint8_t[bytes.size()]),
          size_(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), buffer_.get());
    }

    std::span<const uint8_t> bytes() const { return {buffer_.get(), size_}; }
    void* data() const { return buffer_.get(); }
    size_t size() const { return size_; }

  private:
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_;
};

// `length` random bytes.
inline ExactRequest randomRequest(size_t length, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes)
    {
        b = static_cast<uint8_t>(byte(random));
    }
    return ExactRequest(bytes);
}

// Every request length a handler must survive.
inline constexpr size_t longestFuzzedRequest = 300;

} // namespace oem_test
