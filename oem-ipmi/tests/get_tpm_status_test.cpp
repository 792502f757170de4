// Command 0x80: the TPM policy's decision table.
#include "exact_request.hpp"
#include "security/get_tpm_status.hpp"
#include "settings_printers.hpp"

#include <gtest/gtest.h>

namespace
{

using ipmi::SettingsFault;
using ipmi::SettingsProperties;
using ipmi::SettingsReply;
using ipmi::TpmOutcome;
using logging::Priority;
using oem_test::ExactRequest;

// A policy reply whose "TPMEnable" is true. Only with this policy does decideTpmStatus look at the
// state byte; with notRequired, every state is ignored.
const SettingsReply required{SettingsProperties{{"TPMEnable", true}}};
const SettingsReply notRequired{SettingsProperties{{"TPMEnable", false}}};

// Builds a refusal: the given completion code, error priority, the log message, and std::nullopt
// in the fourth field. powerOff fills that field with a "[BIOSMsg]" text, and no refusal does.
TpmOutcome refused(uint8_t cc, const std::string& message)
{
    return {cc, Priority::err, message, std::nullopt};
}

// The outcome that comes with a power-off has completion code 0x00, yet it is logged at error
// priority. The state text goes into both messages. For example, "disabled" gives
// "ipmiOEMBIOSGetTPMStatus: TPM is disabled Powering off the host." and "[BIOSMsg] TPM is
// disabled. Powering off the host.", and only the second has a full stop after the state.
TpmOutcome powerOff(const std::string& state)
{
    return {0x00, Priority::err,
            "ipmiOEMBIOSGetTPMStatus: TPM is " + state +
                " Powering off the host.",
            "[BIOSMsg] TPM is " + state + ". Powering off the host."};
}

// Completion code 0xC7 is expected for any request that is not exactly one byte long.
const TpmOutcome badLength =
    refused(0xC7, "ipmiOEMBIOSGetTPMStatus: Invalid Data Length");
// Completion code 0xFF covers two failures with different messages: a failed GetAll call, and a
// reply that could not be read.
const TpmOutcome errorReply =
    refused(0xFF, "GetAll method call error at TPM Setting");
const TpmOutcome unreadable =
    refused(0xFF, "Error while reading TPM Settings properties");
const TpmOutcome outOfRange =
    refused(0xC9, "ipmiOEMBIOSGetTPMStatus: Parameter out of range");
// This outcome, and functional below, carry completion code 0x00 at info priority, with no
// "[BIOSMsg]" text.
const TpmOutcome ignored{0x00, Priority::info, "Ignoring TPM Status",
                         std::nullopt};
const TpmOutcome functional{0x00, Priority::info,
                            "ipmiOEMBIOSGetTPMStatus: TPM is Functional",
                            std::nullopt};

// Each case gives the raw request bytes, the policy read's result (properties or a fault), and the
// full outcome it must produce.
struct Case
{
    const char* name;
    std::vector<uint8_t> request;
    SettingsReply policy;
    TpmOutcome expected;
};

class TpmStatusCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(TpmStatusCase, Decides)
{
    // The request goes through ExactRequest before its bytes reach decideTpmStatus. The decision
    // itself is a pure function of those bytes and the policy reply.
    const auto& c = GetParam();
    EXPECT_EQ(ipmi::decideTpmStatus(ExactRequest(c.request).bytes(), c.policy),
              c.expected);
}

// With TPM required, the state byte maps as follows: 0 is functional, 1 to 3 power the host off,
// and anything from 4 upward is out of range (0xC9). With TPM not required, even state 7 is
// ignored rather than refused, so the policy is consulted before the range check.
INSTANTIATE_TEST_SUITE_P(
    Reports, TpmStatusCase,
    ::testing::Values(
        Case{"Functional", {0}, required, functional},
        Case{"NotPresent", {1}, required, powerOff("not present")},
        Case{"Disabled", {2}, required, powerOff("disabled")},
        Case{"Hidden", {3}, required, powerOff("hidden")},
        Case{"State4", {4}, required, outOfRange},
        Case{"State255", {255}, required, outOfRange},
        Case{"NotRequiredIgnoresState1", {1}, notRequired, ignored},
        Case{"NotRequiredIgnoresState7", {7}, notRequired, ignored},
        // Other properties of any type do not matter.
        Case{"OtherPropertiesIgnored",
             {2},
             SettingsProperties{{"TPMEnable", true},
                                {"Other", std::string("x")},
                                {"Odd", std::monostate{}}},
             powerOff("disabled")}),
    [](const auto& info) { return std::string(info.param.name); });

// The checks run in a fixed order. First the length: an empty or two-byte request gets 0xC7 even
// when the policy read also failed. Next the policy reply: an error reply gives its own message,
// while a fault, a missing "TPMEnable" or a non-boolean "TPMEnable" all count as unreadable. The
// state byte's range is checked last.
INSTANTIATE_TEST_SUITE_P(
    Failures, TpmStatusCase,
    ::testing::Values(
        // The length is checked before the policy read's result.
        Case{"Empty", {}, required, badLength},
        Case{"TwoBytes", {1, 0}, required, badLength},
        Case{"TwoBytesAndErrorReply",
             {1, 0},
             SettingsFault::errorReply,
             badLength},
        Case{"ErrorReply", {1}, SettingsFault::errorReply, errorReply},
        Case{"Unreadable", {1}, SettingsFault::unreadable, unreadable},
        Case{"Missing", {1}, SettingsProperties{}, unreadable},
        Case{"String",
             {1},
             SettingsProperties{{"TPMEnable", std::string("true")}},
             unreadable},
        Case{"OtherType",
             {1},
             SettingsProperties{{"TPMEnable", std::monostate{}}},
             unreadable},
        // A policy that cannot be read is no policy: never a power-off.
        Case{"StringState4",
             {4},
             SettingsProperties{{"TPMEnable", std::string("false")}},
             unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
