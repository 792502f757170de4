#pragma once

// The frames of ipmitool's "-I dummy" interface: the client writes a plain C
// struct (header fields, padding, an unused data pointer) and then the data
// bytes; the server answers the same way with its response struct.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kcsbridge::dummy
{

struct Request
{
    uint8_t netfn = 0;
    uint8_t lun = 0;
    uint8_t cmd = 0;
    uint8_t targetCmd = 0;
    std::vector<uint8_t> data;
};

struct Response
{
    uint8_t netfn = 0;
    uint8_t cmd = 0;
    uint8_t seq = 0;
    uint8_t lun = 0;
    uint8_t completionCode = 0;
    std::vector<uint8_t> data;
};

// A complete frame taken from the front of a byte stream.
template <typename Frame>
struct Decoded
{
    Frame frame;
    // Bytes of the stream that the frame took.
    size_t size = 0;
};

// The request that ends a client's session.
constexpr uint8_t byeNetfn = 0x3F;
constexpr uint8_t byeCmd = 0xFF;

bool isBye(const Request& request);

// Header sizes with the host's padding and pointer size.
size_t requestHeaderSize();
size_t responseHeaderSize();

// The answer to `request` that carries only a completion code.
Response errorResponse(const Request& request, uint8_t completionCode);

// Throws std::length_error when the data does not fit the 16-bit length.
std::vector<uint8_t> encodeRequest(const Request& request);
// Throws std::length_error when the data does not fit the int length.
std::vector<uint8_t> encodeResponse(const Response& response);

// The first request of `stream`, or nothing while its header or data have
// not all arrived. Bytes after the frame belong to the next one.
std::optional<Decoded<Request>> decodeRequest(std::span<const uint8_t> stream);

// As decodeRequest for responses. Throws std::invalid_argument when the
// header holds a negative data length.
std::optional<Decoded<Response>>
decodeResponse(std::span<const uint8_t> stream);

} // namespace kcsbridge::dummy
