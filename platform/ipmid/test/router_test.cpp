// Routing of requests to registered handlers: lookup, privilege, failures.
#include "core/router.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

using ipmid::Outcome;
using ipmid::Registry;
using ipmid::responseBufferSize;
using Bytes = std::vector<uint8_t>;

// Tests ipmid::dispatch against a sample Registry of small handlers, each built to show one rule:
// exact commands, the per-netfn wildcard, privilege refusals, exceptions, error codes that keep
// data, and response lengths at and past the buffer size. A parameterised suite checks completion
// code, data and failure text for each case. Separate tests use recordCall, which writes what it
// saw into the Seen passed as context. They check what a handler receives, that a refused session
// never reaches it, and that a later registration replaces an earlier one.
ipmi_ret_t echo(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t request,
                ipmi_response_t response, ipmi_data_len_t length,
                ipmi_context_t)
{
    // Copies as many bytes as came in and leaves *length unchanged, so the answer is the request
    // exactly.
    std::memcpy(response, request, *length);
    return 0x00;
}

ipmi_ret_t catchAll(ipmi_netfn_t, ipmi_cmd_t cmd, ipmi_request_t,
                    ipmi_response_t response, ipmi_data_len_t length,
                    ipmi_context_t)
{
    // Answers with the command number it was reached by, which shows which cmd the wildcard
    // caught.
    static_cast<uint8_t*>(response)[0] = cmd;
    *length = 1;
    return 0x00;
}

// Leaves data and a length behind before it throws: the answer has none.
ipmi_ret_t throwsStandard(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                          ipmi_response_t response, ipmi_data_len_t length,
                          ipmi_context_t)
{
    std::memset(response, 0xAB, 2);
    *length = 2;
    throw std::runtime_error("settings unreachable");
}

ipmi_ret_t throwsOther(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                       ipmi_response_t, ipmi_data_len_t, ipmi_context_t)
{
    // Throws a non-standard type, which dispatch reports with its own text since there is no
    // what() to read.
    throw 42;
}

ipmi_ret_t errorAfterData(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                          ipmi_response_t response, ipmi_data_len_t length,
                          ipmi_context_t)
{
    // Unlike a throw, an error code keeps the data: case ErrorCodeKeepsData expects 0xC9 with AB
    // AB AB.
    std::memset(response, 0xAB, 3);
    *length = 3;
    return 0xC9;
}

ipmi_ret_t fillsBuffer(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                       ipmi_response_t response, ipmi_data_len_t length,
                       ipmi_context_t)
{
    // Writes exactly responseBufferSize bytes, the largest length that WholeBufferIsAResponse
    // shows dispatch accepts.
    std::memset(response, 0x5A, responseBufferSize);
    *length = responseBufferSize;
    return 0x00;
}

ipmi_ret_t overstatesLength(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                            ipmi_response_t, ipmi_data_len_t length,
                            ipmi_context_t)
{
    *length = responseBufferSize + 1;
    // One past the buffer: with 65536 bytes it reports 65537, which dispatch answers 0xFF with no
    // data and that count in the failure text.
    return 0x00;
}

Registry sampleRegistry()
{
    Registry registry;
    registry.add(0x30, 0x01, {echo, nullptr, PRIVILEGE_USER});
    registry.add(0x30, 0x02, {echo, nullptr, PRIVILEGE_ADMIN});
    // Netfn 0x30 has a wildcard, so its unregistered commands reach catchAll; netfn 0x31 has none,
    // so an unknown command there gets 0xC1.
    registry.add(0x30, IPMI_CMD_WILDCARD, {catchAll, nullptr, PRIVILEGE_USER});
    registry.add(0x31, 0x01, {throwsStandard, nullptr, PRIVILEGE_USER});
    registry.add(0x31, 0x02, {throwsOther, nullptr, PRIVILEGE_USER});
    registry.add(0x31, 0x03, {errorAfterData, nullptr, PRIVILEGE_USER});
    registry.add(0x31, 0x04, {fillsBuffer, nullptr, PRIVILEGE_USER});
    registry.add(0x31, 0x05, {overstatesLength, nullptr, PRIVILEGE_USER});
    // Only an OEM session may call this, since ADMIN sits below OEM in CommandPrivilege.
    registry.add(0x34, 0x01, {echo, nullptr, PRIVILEGE_OEM});
    return registry;
}

struct RouteCase
{
    const char* name;
    uint8_t netfn;
    uint8_t cmd;
    CommandPrivilege privilege;
    uint8_t completionCode;
    Bytes data;
    // Text the reported failure must contain; empty: no failure reported.
    std::string failure;
};

// Names the case in failure messages, rather than dumping its bytes.
void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

class RouteTest : public testing::TestWithParam<RouteCase>
{
};

TEST_P(RouteTest, AnswersAsRegistered)
{
    // Every case dispatches the same three-byte request, so the echo cases expect it back
    // unchanged.
    const auto& c = GetParam();
    const Bytes request{0x10, 0x20, 0x30};
    Outcome outcome =
        ipmid::dispatch(sampleRegistry(), c.netfn, c.cmd, request, c.privilege);
    EXPECT_EQ(outcome.completionCode, c.completionCode);
    EXPECT_EQ(outcome.data, c.data);
    if (c.failure.empty())
    {
        EXPECT_EQ(outcome.failure, "");
    }
    else
    {
        EXPECT_NE(outcome.failure.find(c.failure), std::string::npos)
            << outcome.failure;
    }
}

// The bytes echo returns for the request sent in AnswersAsRegistered.
const Bytes echoed{0x10, 0x20, 0x30};

// The generator lambda at the end turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Router, RouteTest,
    testing::Values(
        RouteCase{"ExactForUser", 0x30, 0x01, PRIVILEGE_USER, 0x00, echoed, ""},
        RouteCase{
            "ExactNeedsAdmin", 0x30, 0x02, PRIVILEGE_OPERATOR, 0xD4, {}, ""},
        RouteCase{"ExactForAdmin", 0x30, 0x02, PRIVILEGE_ADMIN, 0x00, echoed,
                  ""},
        RouteCase{"ExactForOem", 0x30, 0x02, PRIVILEGE_OEM, 0x00, echoed, ""},
        RouteCase{
            "CallbackBelowUser", 0x30, 0x01, PRIVILEGE_CALLBACK, 0xD4, {}, ""},
        RouteCase{"OemOnlyForOem", 0x34, 0x01, PRIVILEGE_ADMIN, 0xD4, {}, ""},
        RouteCase{"WildcardForOtherCommand",
                  0x30,
                  0x77,
                  PRIVILEGE_USER,
                  0x00,
                  {0x77},
                  ""},
        RouteCase{"WildcardForItsOwnNumber",
                  0x30,
                  0xFF,
                  PRIVILEGE_USER,
                  0x00,
                  {0xFF},
                  ""},
        RouteCase{
            "NoWildcardOnNetfn", 0x31, 0x77, PRIVILEGE_ADMIN, 0xC1, {}, ""},
        RouteCase{"UnknownNetfn", 0x2C, 0x00, PRIVILEGE_ADMIN, 0xC1, {}, ""},
        RouteCase{"StandardException",
                  0x31,
                  0x01,
                  PRIVILEGE_ADMIN,
                  0xFF,
                  {},
                  "netfn 0x31 cmd 0x01 threw: settings unreachable"},
        RouteCase{"OtherException",
                  0x31,
                  0x02,
                  PRIVILEGE_ADMIN,
                  0xFF,
                  {},
                  "netfn 0x31 cmd 0x02 threw a non-standard exception"},
        RouteCase{"ErrorCodeKeepsData",
                  0x31,
                  0x03,
                  PRIVILEGE_ADMIN,
                  0xC9,
                  {0xAB, 0xAB, 0xAB},
                  ""},
        RouteCase{"LengthPastBuffer",
                  0x31,
                  0x05,
                  PRIVILEGE_ADMIN,
                  0xFF,
                  {},
                  "reported 65537 response bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RouterTest, WholeBufferIsAResponse)
{
    Outcome outcome =
        ipmid::dispatch(sampleRegistry(), 0x31, 0x04, {}, PRIVILEGE_ADMIN);
    EXPECT_EQ(outcome.completionCode, 0x00);
    // All 65536 bytes come through, because a length equal to the buffer size is within range.
    EXPECT_EQ(outcome.data, Bytes(responseBufferSize, 0x5A));
}

// What a handler saw of its call.
struct Seen
{
    int calls = 0;
    uint8_t netfn = 0;
    uint8_t cmd = 0;
    Bytes request;
    size_t lengthIn = 0;
    bool nullRequest = false;
};

ipmi_ret_t recordCall(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                      ipmi_request_t request, ipmi_response_t,
                      ipmi_data_len_t length, ipmi_context_t context)
{
    // The context given at registration comes back as this pointer, which is how the test observes
    // the call.
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->netfn = netfn;
    seen->cmd = cmd;
    seen->lengthIn = *length;
    seen->nullRequest = request == nullptr;
    if (request != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(request);
        seen->request.assign(bytes, bytes + *length);
    }
    *length = 0;
    return 0x00;
}

TEST(RouterTest, HandlerGetsRequestCountAndContext)
{
    // Covers empty, one-byte and 300-byte requests; 300 is more than one byte can count, so it
    // shows the length reaches the handler whole.
    for (const Bytes& request : {Bytes{}, Bytes{1}, Bytes(300, 0x7E)})
    {
        Seen seen;
        Registry registry;
        // A wildcard registration, so cmd 0x81 reaches recordCall and the handler must see 0x81,
        // not 0xFF.
        registry.add(0x3A, IPMI_CMD_WILDCARD,
                     {recordCall, &seen, PRIVILEGE_USER});
        Outcome outcome =
            ipmid::dispatch(registry, 0x3A, 0x81, request, PRIVILEGE_USER);
        EXPECT_EQ(outcome.completionCode, 0x00);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.netfn, 0x3A);
        EXPECT_EQ(seen.cmd, 0x81);
        EXPECT_EQ(seen.lengthIn, request.size());
        EXPECT_EQ(seen.request, request);
        // An empty request arrives as a null pointer.
        EXPECT_EQ(seen.nullRequest, request.empty());
    }
}

TEST(RouterTest, RefusedSessionNeverReachesHandler)
{
    Seen seen;
    Registry registry;
    registry.add(0x3A, 0x77, {recordCall, &seen, PRIVILEGE_ADMIN});
    EXPECT_EQ(ipmid::dispatch(registry, 0x3A, 0x77, Bytes{1}, PRIVILEGE_USER)
                  .completionCode,
              0xD4);
    // The privilege check comes before the call, so the handler never ran.
    EXPECT_EQ(seen.calls, 0);
}

TEST(RouterTest, LaterRegistrationReplacesEarlier)
{
    Seen first, second;
    Registry registry;
    registry.add(0x3A, 0x76, {recordCall, &first, PRIVILEGE_USER});
    // Same pair at a higher privilege: the USER dispatch below is refused, which shows the second
    // entry is the one in force.
    registry.add(0x3A, 0x76, {recordCall, &second, PRIVILEGE_ADMIN});
    EXPECT_EQ(ipmid::dispatch(registry, 0x3A, 0x76, {}, PRIVILEGE_USER)
                  .completionCode,
              0xD4);
    EXPECT_EQ(ipmid::dispatch(registry, 0x3A, 0x76, {}, PRIVILEGE_ADMIN)
                  .completionCode,
              0x00);
    // first was never reached; only the ADMIN dispatch reached second.
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
}

} // namespace
