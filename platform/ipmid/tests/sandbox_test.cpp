// Runs inside the sandbox with the test provider installed next to the real
// one: drives the stand-in IPMI daemon with busctl, and through the host's
// channel (the KCS bridge) with ipmitool and raw clients of its
// dummy-interface socket, faults included.
#include "dummy_socket_client.hpp"
#include "kcsbridge/dummy_wire.hpp"
#include "support/command.hpp"
#include "support/ipmi_clients.hpp"
#include "support/private_bus.hpp"
#include "tests/test_provider_commands.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

using namespace std::chrono_literals;
using namespace test_provider;
using dummy_socket::DummySocketClient;
using kcsbridge::dummy::Request;
using testing_support::busctlJson;
using testing_support::Bytes;
using testing_support::ipmiExecute;
using testing_support::ipmitoolRaw;
using testing_support::journalEntries;
using testing_support::waitUntil;

// No handler of the test provider uses this netfn, so commands on it show how an unhandled command
// is answered (0xC1).
constexpr uint8_t oemNetfn = 0x3A;

// Bytes 0, 1, 2, … wrapping at 256: sequence(300)[256] is 0. Both the echo tests and the big
// command's output use this pattern.
Bytes sequence(size_t length)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
    {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

// Least significant byte first, as the big command reads its length: 0x00010203 gives {0x03, 0x02,
// 0x01, 0x00}.
Bytes littleEndian32(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// A frame for the bridge's socket with LUN and target command zero.
Request request(uint8_t netfn, uint8_t cmd, Bytes data = {})
{
    return {.netfn = netfn,
            .lun = 0,
            .cmd = cmd,
            .targetCmd = 0,
            .data = std::move(data)};
}

// Waits for the daemon and the host's channel to it.
class DaemonReady : public testing::Environment
{
  public:
    void SetUp() override
    {
        // Both a bridge socket client and a bus call must succeed without throwing before any test
        // runs. The completion code of the 0x3A/0x81 call doesn't matter; any reply proves the
        // daemon answers.
        ASSERT_TRUE(waitUntil(
            []
            {
                try
                {
                    DummySocketClient client;
                    ipmiExecute(oemNetfn, 0, 0x81, {});
                    return true;
                }
                catch (const std::exception&)
                {
                    return false;
                }
            }))
            << "the stand-in IPMI daemon does not answer";
    }
};

// gtest takes ownership of the environment and runs its SetUp once, before the first test.
const auto* const daemonReady =
    testing::AddGlobalTestEnvironment(new DaemonReady);

// The daemon still answers both clients.
void expectServing()
{
    // Checks one path through the bridge (ipmitool) and one straight over the bus, with different
    // bytes so a stale reply can't pass.
    EXPECT_EQ(ipmitoolRaw(netfn, echoUser, {0x5A}).data, Bytes{0x5A});
    EXPECT_EQ(ipmiExecute(netfn, 0, echoUser, {0xA5}).data, Bytes{0xA5});
}

TEST(IpmitoolTest, EchoesThroughTheDummyInterface)
{
    const Bytes data{0xAA, 0xBB, 0x00, 0xFF};
    auto result = ipmitoolRaw(netfn, echoUser, data);
    // On failure the status is shown together with ipmitool's stderr.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.data, data);
}

struct RefusedCase
{
    const char* name;
    uint8_t netfn;
    uint8_t cmd;
    uint8_t completionCode;
};

// Names the case in failure messages, rather than dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class IpmitoolRefusedTest : public testing::TestWithParam<RefusedCase>
{
};

// When ipmitool gets a nonzero completion code it exits nonzero and prints no data, even where the
// handler left data (ErrorCodeAfterData, unlike the same command through ipmiExecute).
TEST_P(IpmitoolRefusedTest, ShowsTheCompletionCode)
{
    const auto& c = GetParam();
    auto result = ipmitoolRaw(c.netfn, c.cmd, {0x01, 0x02});
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(result.data.empty());
    EXPECT_EQ(result.cc, c.completionCode) << result.err;
}

// The case name becomes the test name, so a failure shows which row broke.
INSTANTIATE_TEST_SUITE_P(
    Sandbox, IpmitoolRefusedTest,
    testing::Values(RefusedCase{"HandlerThrows", netfn, throws, 0xFF},
                    RefusedCase{"ErrorCodeAfterData", netfn, errorAfterData,
                                errorWithDataCode},
                    RefusedCase{"CatchAll", catchAllNetfn, 0x10, catchAllCode},
                    RefusedCase{"NetfnWithoutHandlers", 0x34, 0x01, 0xC1},
                    RefusedCase{"OemCommandWithoutHandler", oemNetfn, 0x81,
                                0xC1}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrivilegeCase
{
    const char* name;
    uint8_t cmd;
    std::optional<int> privilege;
    uint8_t completionCode;
};

// Names the case in failure messages, rather than dumping its bytes.
void PrintTo(const PrivilegeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExecutePrivilegeTest : public testing::TestWithParam<PrivilegeCase>
{
};

// The response netfn is the request's with bit 0 set, so 0x32 | 1 = 0x33. Data is echoed only on
// success.
TEST_P(ExecutePrivilegeTest, AppliesTheSessionLevel)
{
    const auto& c = GetParam();
    const Bytes data{0x01, 0x02, 0x03};
    auto reply = ipmiExecute(netfn, 0, c.cmd, data, c.privilege);
    EXPECT_EQ(reply.netfn, netfn | 1);
    EXPECT_EQ(reply.cmd, c.cmd);
    EXPECT_EQ(reply.cc, c.completionCode);
    EXPECT_EQ(reply.data, c.completionCode == 0 ? data : Bytes{});
}

// No privilege option counts as the system interface, which gets administrator. The numbers map 1
// callback, 2 user, 3 operator, 4 administrator. echoAdmin needs level 4 and echoUser level 2; any
// lower level is refused with 0xD4.
INSTANTIATE_TEST_SUITE_P(
    Sandbox, ExecutePrivilegeTest,
    testing::Values(
        PrivilegeCase{"SystemInterfaceIsAdmin", echoAdmin, std::nullopt, 0x00},
        PrivilegeCase{"UserRefusedAdminCommand", echoAdmin, 2, 0xD4},
        PrivilegeCase{"OperatorRefusedAdminCommand", echoAdmin, 3, 0xD4},
        PrivilegeCase{"AdminSession", echoAdmin, 4, 0x00},
        PrivilegeCase{"UserCommandForUser", echoUser, 2, 0x00},
        PrivilegeCase{"CallbackRefusedUserCommand", echoUser, 1, 0xD4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecuteTest, ReplyCarriesTheLunAndResponseNetfn)
{
    // LUN 2 must come back unchanged in the reply.
    auto reply = ipmiExecute(netfn, 2, echoUser, {0x42});
    EXPECT_EQ(reply.netfn, 0x33);
    EXPECT_EQ(reply.lun, 2);
    EXPECT_EQ(reply.cmd, echoUser);
    EXPECT_EQ(reply.cc, 0x00);
    EXPECT_EQ(reply.data, Bytes{0x42});
}

TEST(ExecuteTest, BadPrivilegeOptionIsInvalidArgs)
{
    try
    {
        // 9 is outside the levels 1 to 5; the call must fail with a message, and the daemon must
        // keep serving afterwards.
        ipmiExecute(netfn, 0, echoUser, {}, 9);
        FAIL() << "accepted privilege 9";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("not a privilege level"),
                  std::string::npos)
            << e.what();
    }
    expectServing();
}

TEST(ExecuteTest, ErrorCodeCarriesTheDataTheHandlerLeft)
{
    auto reply = ipmiExecute(netfn, 0, errorAfterData, {});
    EXPECT_EQ(reply.cc, errorWithDataCode);
    // Over the bus, the four 0xEE bytes the handler wrote are kept next to its error code.
    EXPECT_EQ(reply.data, Bytes(4, 0xEE));
}

TEST(ExecuteTest, ReplyIsOneStruct)
{
    // Arguments for signature yyyaya{sv}: netfn 58 (0x3A), LUN 0, cmd 129 (0x81), an empty byte
    // array and an empty options dict.
    const auto reply = busctlJson({"call", "xyz.openbmc_project.Ipmi.Host",
                                   "/xyz/openbmc_project/Ipmi",
                                   "xyz.openbmc_project.Ipmi.Server", "execute",
                                   "yyyaya{sv}", "58", "0", "129", "0", "0"});
    // One struct (yyyyay): netfn 59 = 0x3A | 1, LUN 0, cmd 129, completion code 193 (0xC1), no
    // data.
    EXPECT_EQ(reply,
              nlohmann::json::parse(
                  R"json({"type":"(yyyyay)","data":[[59,0,129,193,[]]]})json"));
}

TEST(ExecuteTest, WholeResponseBufferArrives)
{
    // Asking for exactly the buffer's size returns every byte of it.
    auto reply = ipmiExecute(netfn, 0, big, littleEndian32(responseBufferSize));
    EXPECT_EQ(reply.cc, 0x00);
    EXPECT_EQ(reply.data, sequence(responseBufferSize));
}

TEST(ExecuteTest, LengthPastTheBufferIsAnError)
{
    // One byte more than the buffer makes the handler report a length it could not fill; the reply
    // is 0xFF with no data.
    auto reply =
        ipmiExecute(netfn, 0, big, littleEndian32(responseBufferSize + 1));
    EXPECT_EQ(reply.cc, 0xFF);
    EXPECT_TRUE(reply.data.empty());
}

TEST(ExecuteTest, OemCommandWithoutHandlerIsInvalid)
{
    // With the OEM provider loaded its catch-all answers, the same way.
    for (uint8_t cmd : {uint8_t{0x81}, uint8_t{0x75}, uint8_t{0xFF}})
    {
        // Sent at user level (2); each command gets 0xC1 and no data.
        auto reply = ipmiExecute(oemNetfn, 0, cmd, {0x01, 0x02}, 2);
        EXPECT_EQ(reply.cc, 0xC1) << int{cmd};
        EXPECT_TRUE(reply.data.empty());
    }
}

TEST(ExecuteTest, ThrowingHandlerIsLoggedAndServingGoesOn)
{
    // The message names netfn 0x32 and cmd 0x03, the test provider's throwing command.
    const std::string message =
        std::string("handler of netfn 0x32 cmd 0x03 threw: ") + failureText;
    // Earlier runs may have logged the same message, so the test counts entries before the call
    // and then waits for exactly one more.
    const size_t before = journalEntries({"MESSAGE=" + message}).size();

    auto reply = ipmiExecute(netfn, 0, throws, {0x01});
    EXPECT_EQ(reply.cc, 0xFF);
    EXPECT_TRUE(reply.data.empty());

    std::vector<nlohmann::json> entries;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            entries = journalEntries({"MESSAGE=" + message});
            // The entry is written after the reply, so the test polls instead of reading once.
            return entries.size() == before + 1;
        }));
    ASSERT_FALSE(entries.empty());
    // Journal priority 3 is the syslog error level.
    EXPECT_EQ(entries.back()["PRIORITY"], "3");
    // The entry names the place that saw the failure, not the reporter.
    EXPECT_NE(entries.back()
                  .value("CODE_FILE", std::string())
                  .find("command_runner.cpp"),
              std::string::npos);
    expectServing();
}

TEST(ExecuteTest, ProviderFindsServicesThroughTheMapper)
{
    const std::string interface = "xyz.openbmc_project.Inventory.Manager";
    // Request layout: the interface, a zero byte, then the path.
    Bytes query(interface.begin(), interface.end());
    query.push_back(0);
    const std::string path = "/xyz/openbmc_project/inventory";
    query.insert(query.end(), path.begin(), path.end());

    auto reply = ipmiExecute(netfn, 0, lookUpService, query);
    // The service holding this interface on the inventory path carries the interface's own name.
    EXPECT_EQ(reply.cc, 0x00);
    EXPECT_EQ(std::string(reply.data.begin(), reply.data.end()),
              "xyz.openbmc_project.Inventory.Manager");

    // The mapper's error leaves the handler as an exception: 0xFF.
    const std::string unknown = "/xyz/openbmc_project/nothing/here";
    // Cutting back to the interface plus its zero byte drops the old path before the unknown one
    // is appended.
    query.resize(interface.size() + 1);
    query.insert(query.end(), unknown.begin(), unknown.end());
    EXPECT_EQ(ipmiExecute(netfn, 0, lookUpService, query).cc, 0xFF);
}

TEST(DummySocketTest, ProbesOfIpmitoolAreInvalidCommands)
{
    DummySocketClient client;
    for (uint8_t data : {uint8_t{0x00}, uint8_t{0x03}})
    {
        // The bridge answers this netfn itself, with response netfn 0x2D = 0x2C | 1 and 0xC1,
        // without asking the daemon.
        auto response = client.exchange(request(0x2C, 0x00, {data}));
        EXPECT_EQ(response.netfn, 0x2D);
        EXPECT_EQ(response.completionCode, 0xC1);
        EXPECT_TRUE(response.data.empty());
    }
}

TEST(DummySocketTest, RequestsOfAnyLengthAreEchoed)
{
    DummySocketClient client;
    // Lengths from empty to past 255 and up to 4096; sequence() wraps, so each byte still tells
    // its position modulo 256.
    for (size_t length :
         {size_t{0}, size_t{1}, size_t{255}, size_t{300}, size_t{4096}})
    {
        auto response =
            client.exchange(request(netfn, echoUser, sequence(length)));
        EXPECT_EQ(response.netfn, 0x33);
        EXPECT_EQ(response.cmd, echoUser);
        EXPECT_EQ(response.completionCode, 0x00);
        EXPECT_EQ(response.data, sequence(length)) << length;
    }
}

TEST(DummySocketTest, WholeResponseBufferArrives)
{
    DummySocketClient client;
    auto response = client.exchange(
        request(netfn, big, littleEndian32(responseBufferSize)));
    EXPECT_EQ(response.completionCode, 0x00);
    EXPECT_EQ(response.data, sequence(responseBufferSize));
}

TEST(DummySocketTest, FramesSentTogetherAreAnsweredInOrder)
{
    DummySocketClient client;
    Bytes both = kcsbridge::dummy::encodeRequest(request(netfn, echoUser, {1}));
    const Bytes second =
        kcsbridge::dummy::encodeRequest(request(netfn, throws, {2}));
    both.insert(both.end(), second.begin(), second.end());
    // Both frames arrive in one write. The bridge sends the second to the daemon only after the
    // first is answered, so the replies keep their order.
    client.sendBytes(both);

    auto first = client.receiveResponse();
    EXPECT_EQ(first.cmd, echoUser);
    EXPECT_EQ(first.data, Bytes{1});
    auto next = client.receiveResponse();
    EXPECT_EQ(next.cmd, throws);
    EXPECT_EQ(next.completionCode, 0xFF);
}

TEST(DummySocketTest, ByeEndsTheSession)
{
    DummySocketClient client;
    EXPECT_EQ(client.exchange(request(netfn, echoUser, {7})).data, Bytes{7});
    // A netfn 0x3F, cmd 0xFF frame with no data is the bye here; the daemon closes the socket
    // instead of answering.
    client.sendRequest(request(0x3F, 0xFF));
    EXPECT_TRUE(client.closedByDaemon());
}

TEST(DummySocketTest, StalledClientHoldsUpNobody)
{
    DummySocketClient stalled;
    const Bytes frame = kcsbridge::dummy::encodeRequest(
        request(netfn, echoUser, sequence(300)));
    // Only the first 100 bytes of a 300-byte echo frame, so this session waits for the rest.
    stalled.sendBytes(Bytes(frame.begin(), frame.begin() + 100));

    expectServing();
    DummySocketClient other;
    // A second client is served while the first frame is still incomplete.
    EXPECT_EQ(other.exchange(request(netfn, echoUser, {3})).data, Bytes{3});

    stalled.sendBytes(Bytes(frame.begin() + 100, frame.end()));
    // The rest of the frame completes the request, and the whole 300-byte echo comes back.
    EXPECT_EQ(stalled.receiveResponse().data, sequence(300));
}

TEST(DummySocketTest, ClientLeavingMidRequestIsForgotten)
{
    {
        DummySocketClient leaving;
        // The header promises 300 bytes; 10 arrive.
        const Bytes frame = kcsbridge::dummy::encodeRequest(
            request(netfn, echoUser, sequence(300)));
        leaving.sendBytes(Bytes(frame.begin(), frame.begin() + 16 + 10));
    }
    {
        DummySocketClient leaving;
        // Three bytes, fewer than a header, and then the client closes.
        leaving.sendBytes({0x32, 0x00, 0x01});
    }
    expectServing();
}

TEST(DummySocketTest, GarbageOnlyCostsItsSender)
{
    {
        DummySocketClient garbage;
        Bytes noise(8192);
        // Fixed seed, so every run sends the same noise; bits 16 to 23 of each state become a
        // byte.
        uint32_t state = 12345;
        for (auto& byte : noise)
        {
            state = state * 1103515245 + 12345;
            byte = static_cast<uint8_t>(state >> 16);
        }
        garbage.sendBytes(noise);
    }
    {
        // A header whose length is never filled.
        DummySocketClient garbage;
        // 16 KiB of 0xFF, after which the client closes.
        garbage.sendBytes(Bytes(16 * 1024, 0xFF));
    }
    expectServing();
}

TEST(DummySocketTest, ClientThatNeverReadsIsForgotten)
{
    {
        // More responses than the socket holds: the daemon waits to send,
        // then finds the client gone.
        DummySocketClient deaf;
        const Bytes frame = kcsbridge::dummy::encodeRequest(
            request(netfn, echoUser, sequence(300)));
        Bytes frames;
        // 4000 copies of a 300-byte echo request, far more replies than an unread socket takes in.
        for (int i = 0; i < 4000; ++i)
        {
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        // Only part need be sent before the client closes at the end of this block.
        EXPECT_GT(deaf.sendWhatFits(frames), 0);
    }
    expectServing();
}

TEST(DummySocketTest, ThrowingHandlerLeavesTheSessionOpen)
{
    DummySocketClient client;
    // A handler that throws gives 0xFF, and the same connection then echoes normally.
    EXPECT_EQ(client.exchange(request(netfn, throws, {})).completionCode, 0xFF);
    EXPECT_EQ(client.exchange(request(netfn, echoUser, {9})).data, Bytes{9});
}

} // namespace
