// Frames of ipmitool's dummy interface, checked against bytes that
// ipmitool 1.8.19 wrote on this kind of host (x86_64).
#include "kcsbridge/dummy_wire.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace
{

using namespace kcsbridge::dummy;
using Bytes = std::vector<uint8_t>;

// Fills lun and targetCmd with zero, so each test states only the netfn, the command and the data.
Request request(uint8_t netfn, uint8_t cmd, Bytes data = {})
{
    return {.netfn = netfn,
            .lun = 0,
            .cmd = cmd,
            .targetCmd = 0,
            .data = std::move(data)};
}

// Fills seq and lun with zero; callers give netfn, command, completion code and data.
Response response(uint8_t netfn, uint8_t cmd, uint8_t completionCode,
                  Bytes data = {})
{
    return {.netfn = netfn,
            .cmd = cmd,
            .seq = 0,
            .lun = 0,
            .completionCode = completionCode,
            .data = std::move(data)};
}

// Turns each pair of hex digits into one byte. A trailing odd digit is dropped because the loop
// needs i + 1 < size, so "abc" gives the single byte 0xab. A pair that is not hex makes std::stoi
// throw std::invalid_argument.
Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Header sizes of ipmitool's structs: 64-bit hosts, and 32-bit ARM.
constexpr size_t requestHeader = sizeof(void*) == 8 ? 16 : 12;
// Any host whose pointers are not 8 bytes wide gets the 12- and 16-byte sizes.
constexpr size_t responseHeader = sizeof(void*) == 8 ? 24 : 16;

// Frames as ipmitool lays them out on a 64-bit host.
class DummyWireTest64 : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (sizeof(void*) != 8)
        {
            GTEST_SKIP() << "the recorded frames are those of a 64-bit host";
        }
    }
};

// What holds on every host.
class DummyWireTest : public testing::Test
{
};

// One recorded frame and the fields the decoder must find in it; name also titles the generated
// test.
struct RecordedRequest
{
    const char* name;
    // Header and data as ipmitool wrote them; its data pointer included.
    const char* hex;
    uint8_t netfn;
    uint8_t cmd;
    Bytes data;
};

// Names the case in failure messages, rather than dumping its bytes.
void PrintTo(const RecordedRequest& request, std::ostream* out)
{
    *out << request.name;
}

class RecordedRequestTest : public testing::TestWithParam<RecordedRequest>
{
};

// Each hex stream holds exactly one frame, so the decoded size must equal the whole stream, with
// nothing left over.
TEST_P(RecordedRequestTest, DecodesWhatIpmitoolWrote)
{
    if (sizeof(void*) != 8)
    {
        GTEST_SKIP() << "the recorded frames are those of a 64-bit host";
    }
    const auto& c = GetParam();
    const Bytes stream = fromHex(c.hex);
    auto decoded = decodeRequest(stream);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size, stream.size());
    EXPECT_EQ(decoded->frame.netfn, c.netfn);
    EXPECT_EQ(decoded->frame.lun, 0);
    EXPECT_EQ(decoded->frame.cmd, c.cmd);
    EXPECT_EQ(decoded->frame.data, c.data);
}

// The lambda names each instance after its case, so a test is reported as
// DummyWire/RecordedRequestTest.DecodesWhatIpmitoolWrote/Probe.
INSTANTIATE_TEST_SUITE_P(
    DummyWire, RecordedRequestTest,
    testing::Values(
        RecordedRequest{
            "Probe", "2c00000001000000effd92fafe7f000000", 0x2C, 0x00, {0x00}},
        RecordedRequest{"Raw",
                        "3200010002000000e0fc92fafe7f0000aabb",
                        0x32,
                        0x01,
                        {0xAA, 0xBB}},
        RecordedRequest{
            "NoData", "0600010000000000f0eab238fd7f0000", 0x06, 0x01, {}},
        RecordedRequest{
            "Bye", "3f00ff00000000000000000000000000", 0x3F, 0xFF, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both the netfn and the command must match; either one alone is not a bye.
TEST_F(DummyWireTest, ByeIsOnlyNetfn3FCommandFF)
{
    EXPECT_TRUE(isBye(request(0x3F, 0xFF)));
    EXPECT_FALSE(isBye(request(0x3F, 0x01)));
    EXPECT_FALSE(isBye(request(0x3A, 0xFF)));
}

TEST_F(DummyWireTest64, ResponseLayoutIsWhatIpmitoolReads)
{
    // Accepted by ipmitool, which printed " 11 22 33".
    const Bytes expected = fromHex("3301000000000000"
                                   "0300000000000000"
                                   "0000000000000000"
                                   "112233");
    EXPECT_EQ(encodeResponse(response(0x33, 0x01, 0x00, {0x11, 0x22, 0x33})),
              expected);
}

TEST_F(DummyWireTest, HeaderSizesAreThoseOfIpmitoolsStructs)
{
    EXPECT_EQ(responseHeaderSize(), responseHeader);
    EXPECT_EQ(requestHeaderSize(), requestHeader);
}

TEST_F(DummyWireTest64, ErrorResponseCarriesItsCode)
{
    const Bytes frame = encodeResponse(response(0x2D, 0x00, 0xC1));
    EXPECT_EQ(frame, fromHex("2d000000c1000000"
                             "0000000000000000"
                             "0000000000000000"));
}

// The lengths cover empty data, a single byte, data longer than 255 bytes, and 65535, the largest
// length that encodes. Byte i holds i * 7 mod 256, so byte 40 is 24, and a shifted or dropped byte
// shows up in the comparison. The lun is set to 1 because request() gives 0, which would not show
// whether lun survives.
TEST_F(DummyWireTest, FramesRoundTripAtTheirLengthLimits)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{300}, size_t{65535}})
    {
        Bytes data(length);
        for (size_t i = 0; i < length; ++i)
        {
            data[i] = static_cast<uint8_t>(i * 7);
        }
        Request sent = request(0x32, 0x05, data);
        sent.lun = 1;
        const Bytes requestFrame = encodeRequest(sent);
        auto decodedRequest = decodeRequest(requestFrame);
        ASSERT_TRUE(decodedRequest) << length;
        // The consumed size is the header plus the data, e.g. 16 + 300 = 316 on a 64-bit host.
        EXPECT_EQ(decodedRequest->size, requestHeader + length);
        EXPECT_EQ(decodedRequest->frame.lun, 1);
        EXPECT_EQ(decodedRequest->frame.data, data);

        const Bytes responseFrame =
            encodeResponse(response(0x33, 0x05, 0x00, data));
        auto decodedResponse = decodeResponse(responseFrame);
        ASSERT_TRUE(decodedResponse) << length;
        EXPECT_EQ(decodedResponse->size, responseHeader + length);
        EXPECT_EQ(decodedResponse->frame.netfn, 0x33);
        EXPECT_EQ(decodedResponse->frame.cmd, 0x05);
        EXPECT_EQ(decodedResponse->frame.data, data);
    }
}

TEST_F(DummyWireTest, RequestTooLongForItsLengthFieldIsRefused)
{
    // One byte past the largest length at which frames still round-trip; encoding throws rather
    // than producing a frame.
    EXPECT_THROW(encodeRequest(request(0x32, 0x01, Bytes(65536))),
                 std::length_error);
}

TEST_F(DummyWireTest, IncompleteRequestWaitsForMoreBytes)
{
    const Bytes frame = encodeRequest(request(0x32, 0x01, Bytes(300, 0x42)));
    // Empty, mid-header, header without data, all but the last data byte.
    for (size_t size : {size_t{0}, size_t{5}, requestHeader - 1, requestHeader,
                        requestHeader + 1, frame.size() - 1})
    {
        EXPECT_FALSE(decodeRequest({frame.data(), size})) << size;
    }
}

TEST_F(DummyWireTest, IncompleteResponseWaitsForMoreBytes)
{
    const Bytes frame = encodeResponse(response(0x33, 0x01, 0x00, Bytes(4, 1)));
    // With 4 data bytes the frame is 28 bytes on a 64-bit host, so the sizes are 0, 23, 24 and 27.
    for (size_t size :
         {size_t{0}, responseHeader - 1, responseHeader, frame.size() - 1})
    {
        EXPECT_FALSE(decodeResponse({frame.data(), size})) << size;
    }
}

TEST_F(DummyWireTest, BytesAfterAFrameBelongToTheNext)
{
    Bytes stream = encodeRequest(request(0x32, 0x01, {1, 2}));
    const size_t firstSize = stream.size();
    const Bytes second = encodeRequest(request(0x3F, 0xFF));
    stream.insert(stream.end(), second.begin(), second.end());

    // The decoder reports how many bytes it consumed, and the caller skips exactly that many to
    // reach the following frame.
    auto first = decodeRequest(stream);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, firstSize);
    EXPECT_EQ(first->frame.data, (Bytes{1, 2}));
    auto next =
        decodeRequest(std::span<const uint8_t>(stream).subspan(first->size));
    ASSERT_TRUE(next);
    EXPECT_TRUE(isBye(next->frame));
    EXPECT_EQ(next->size, second.size());
}

TEST_F(DummyWireTest, NegativeResponseLengthIsMalformed)
{
    Bytes frame = encodeResponse(response(0x33, 0x01, 0x00));
    // Sets the four bytes at offset 8, taken here as the data length, to all ones, which is -1 as
    // a signed 32-bit value. Unlike a short input, this is refused with an exception.
    frame[8] = 0xFF;
    frame[9] = 0xFF;
    frame[10] = 0xFF;
    frame[11] = 0xFF;
    EXPECT_THROW(decodeResponse(frame), std::invalid_argument);
}

} // namespace
