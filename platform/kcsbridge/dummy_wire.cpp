/*
 * Converts between the request and response structs and the dummy interface's byte frames, whose
 * headers are the client's C structs copied byte for byte, followed by the data bytes. Encoding
 * starts from a zero-filled header, stores each field at its offsetof position with memcpy, then
 * appends the data. Decoding reads the length field first and returns a frame only once its header
 * and all its data are in the stream. It also reports how many bytes the frame took, so the caller
 * can drop them and keep the start of the next frame. The pointer fields give the headers the
 * client's size and alignment and are never written or read.
 */
#include "kcsbridge/dummy_wire.hpp"

#include <climits>
#include <cstring>
#include <stdexcept>

namespace kcsbridge::dummy
{

namespace
{

// The structs exactly as the client lays them out in memory; only their
// field offsets and sizes are used, never their padding bytes.
struct RequestHeader
{
    uint8_t netfn;
    uint8_t lun;
    uint8_t cmd;
    uint8_t targetCmd;
    // Aligned to 2, so it sits at offset 4 right after the four one-byte fields; being 16 bits, it
    // caps request data at 65535 bytes.
    uint16_t dataLength;
    // Pads the header to 16 bytes on 64-bit hosts (pointer at offset 8) and to 12 on 32-bit ones.
    const uint8_t* data;
};

struct ResponseHeader
{
    uint8_t netfn;
    uint8_t cmd;
    uint8_t seq;
    uint8_t lun;
    uint8_t completionCode;
    // At offset 8 after three padding bytes; being signed, a received value can be negative, which
    // decodeResponse rejects.
    int dataLength;
    const uint8_t* data;
};

// These asserts pin the header sizes for both pointer widths, so a change of field order or type
// that alters the wire layout fails to build.
static_assert(sizeof(void*) != 8 || sizeof(RequestHeader) == 16);
static_assert(sizeof(void*) != 8 || sizeof(ResponseHeader) == 24);
// 32-bit ARM: 4-byte pointers, and the same alignment of the length fields.
static_assert(sizeof(void*) != 4 || sizeof(RequestHeader) == 12);
static_assert(sizeof(void*) != 4 || sizeof(ResponseHeader) == 16);

// Stores the field's bytes in host byte order; the vector must already hold offset plus
// sizeof(Field) bytes, which both encoders ensure by sizing it to the whole header first.
template <typename Field>
void put(std::vector<uint8_t>& bytes, size_t offset, Field value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// memcpy avoids an unaligned or type-punned read from the byte stream; callers check that the span
// is long enough before each read.
template <typename Field>
Field get(std::span<const uint8_t> bytes, size_t offset)
{
    Field value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

} // namespace

bool isBye(const Request& request)
{
    return request.netfn == byeNetfn && request.cmd == byeCmd;
}

size_t requestHeaderSize()
{
    return sizeof(RequestHeader);
}

size_t responseHeaderSize()
{
    return sizeof(ResponseHeader);
}

Response errorResponse(const Request& request, uint8_t completionCode)
{
    // Setting the low bit turns a request netfn into its response netfn, for example 0x06 into
    // 0x07; an odd netfn stays as it is.
    return {.netfn = static_cast<uint8_t>(request.netfn | 1),
            .cmd = request.cmd,
            .seq = 0,
            .lun = request.lun,
            .completionCode = completionCode,
            .data = {}};
}

std::vector<uint8_t> encodeRequest(const Request& request)
{
    // Checked before any frame is built, so the 16-bit length field below can never wrap.
    if (request.data.size() > UINT16_MAX)
    {
        throw std::length_error("request data too long for its frame");
    }
    std::vector<uint8_t> bytes(sizeof(RequestHeader));
    put(bytes, offsetof(RequestHeader, netfn), request.netfn);
    put(bytes, offsetof(RequestHeader, lun), request.lun);
    put(bytes, offsetof(RequestHeader, cmd), request.cmd);
    put(bytes, offsetof(RequestHeader, targetCmd), request.targetCmd);
    put(bytes, offsetof(RequestHeader, dataLength),
        static_cast<uint16_t>(request.data.size()));
    bytes.insert(bytes.end(), request.data.begin(), request.data.end());
    return bytes;
}

std::vector<uint8_t> encodeResponse(const Response& response)
{
    if (response.data.size() > INT_MAX)
    {
        throw std::length_error("response data too long for its frame");
    }
    std::vector<uint8_t> bytes(sizeof(ResponseHeader));
    put(bytes, offsetof(ResponseHeader, netfn), response.netfn);
    put(bytes, offsetof(ResponseHeader, cmd), response.cmd);
    put(bytes, offsetof(ResponseHeader, seq), response.seq);
    put(bytes, offsetof(ResponseHeader, lun), response.lun);
    put(bytes, offsetof(ResponseHeader, completionCode),
        response.completionCode);
    put(bytes, offsetof(ResponseHeader, dataLength),
        static_cast<int>(response.data.size()));
    bytes.insert(bytes.end(), response.data.begin(), response.data.end());
    return bytes;
}

std::optional<Decoded<Request>> decodeRequest(std::span<const uint8_t> stream)
{
    if (stream.size() < sizeof(RequestHeader))
    {
        return std::nullopt;
    }
    // Widened to size_t before the addition, so the frame size is at most the header plus 65535
    // and cannot overflow.
    const size_t dataLength =
        get<uint16_t>(stream, offsetof(RequestHeader, dataLength));
    // With a 16-byte header and a length of 3 the frame takes 19 bytes; a stream of 18 bytes
    // yields nothing yet, and a stream of 25 leaves 6 bytes for the next frame.
    const size_t size = sizeof(RequestHeader) + dataLength;
    if (stream.size() < size)
    {
        return std::nullopt;
    }
    Request request{
        .netfn = get<uint8_t>(stream, offsetof(RequestHeader, netfn)),
        .lun = get<uint8_t>(stream, offsetof(RequestHeader, lun)),
        .cmd = get<uint8_t>(stream, offsetof(RequestHeader, cmd)),
        .targetCmd = get<uint8_t>(stream, offsetof(RequestHeader, targetCmd)),
        .data = {stream.begin() + sizeof(RequestHeader), stream.begin() + size},
    };
    return Decoded<Request>{std::move(request), size};
}

std::optional<Decoded<Response>> decodeResponse(std::span<const uint8_t> stream)
{
    if (stream.size() < sizeof(ResponseHeader))
    {
        return std::nullopt;
    }
    const int dataLength =
        get<int>(stream, offsetof(ResponseHeader, dataLength));
    // A negative length would wrap the size below; it throws rather than waiting, because no later
    // bytes could complete such a frame.
    if (dataLength < 0)
    {
        throw std::invalid_argument("response frame with a negative length");
    }
    const size_t size = sizeof(ResponseHeader) + dataLength;
    if (stream.size() < size)
    {
        return std::nullopt;
    }
    Response response{
        .netfn = get<uint8_t>(stream, offsetof(ResponseHeader, netfn)),
        .cmd = get<uint8_t>(stream, offsetof(ResponseHeader, cmd)),
        .seq = get<uint8_t>(stream, offsetof(ResponseHeader, seq)),
        .lun = get<uint8_t>(stream, offsetof(ResponseHeader, lun)),
        .completionCode =
            get<uint8_t>(stream, offsetof(ResponseHeader, completionCode)),
        .data = {stream.begin() + sizeof(ResponseHeader),
                 stream.begin() + size},
    };
    return Decoded<Response>{std::move(response), size};
}

} // namespace kcsbridge::dummy
