// Command 0x78: which records are refused, dropped or logged, and how.
#include "bios/set_error_warnings.hpp"
#include "decision_printers.hpp"
#include "exact_request.hpp"

#include <gtest/gtest.h>

namespace
{

using ipmi::BiosReport;
using ipmi::decideErrorWarnings;
using ipmi::Ignored;
using ipmi::Rejection;
using ipmi::ReportDecision;
using logging::EventLevel;
using oem_test::ExactRequest;

// Expected rejections as completion code and message; the fuzz test shows lengthInvalid for every
// request length but 10.
const Rejection lengthInvalid{0xC7, "Invalid Data Length"};
const Rejection noValidCode{0x00, "Invalid Major/Minor Error code"};
const Rejection outOfRange{0xC9, "Parameter out of range"};
const std::string pciText =
    ": PCI Error. Please check BIOS logs for more details";

// Passes the bytes through ExactRequest and decides on the span its bytes() gives.
ReportDecision decide(const std::vector<uint8_t>& bytes)
{
    return decideErrorWarnings(ExactRequest(bytes).bytes());
}

// One table row: a label, a request, and the decision decideErrorWarnings must return for it.
struct Case
{
    const char* what;
    std::vector<uint8_t> request;
    ReportDecision expected;

    // Lets gtest name a failing row by its label instead of printing the request and decision.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class ErrorWarningsCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(ErrorWarningsCase, Decides)
{
    EXPECT_EQ(decide(GetParam().request), GetParam().expected);
}

// Rows cover the layout the handler reads: byte 0 record type, byte 1 severity, byte 2 zero
// meaning no valid code, bytes 3 and 4 the major and minor code (byte 4 also a port, as 255
// shows), and for memory types the DIMM as 2*byte5+byte7, so {5,2,1,235,1,1,0,1} gives DIMM3;
// bytes 6 and 8 must be zero and bytes 5 and 7 at most 1. For types 8 and 9, byte 5 is the PCI
// port, 6 for slot 0 and 4 for slot 1.
INSTANTIATE_TEST_SUITE_P(
    Records, ErrorWarningsCase,
    ::testing::Values(
        Case{"memory warning",
             {1, 1, 1, 235, 2, 1, 0, 0, 0, 0},
             BiosReport{"[BIOSMsg] DIMM2: Hardware memtest failed",
                        EventLevel::warning}},
        Case{"memory critical, DIMM3",
             {5, 2, 1, 235, 1, 1, 0, 1, 0, 0},
             BiosReport{"[BIOSMsg] DIMM3: Software memtest failure",
                        EventLevel::critical}},
        Case{"unknown code gets the decoder's fallback",
             {3, 0, 1, 1, 0, 0, 0, 0, 0, 0},
             BiosReport{"[BIOSMsg] DIMM0: Cannot decode error code "
                        "[Major-code:0x01; Minor-code:0x00]",
                        EventLevel::informational}},
        Case{"port-numbered code",
             {2, 1, 1, 0x58, 255, 0, 0, 1, 0, 0},
             BiosReport{"[BIOSMsg] DIMM1: WARN_UPI_LINK_FAILURE_IN_FAST_MODE "
                        "(Port: 255)",
                        EventLevel::warning}},
        Case{"byte 9 is never looked at",
             {1, 1, 1, 235, 2, 1, 0, 0, 0, 0xAB},
             BiosReport{"[BIOSMsg] DIMM2: Hardware memtest failed",
                        EventLevel::warning}},
        Case{"PCI port 6 is slot 0",
             {8, 2, 1, 0, 0, 6, 0, 0, 0, 0},
             BiosReport{"[BIOSMsg] PCI Slot0" + pciText, EventLevel::critical}},
        Case{"PCI port 4 is slot 1, memory bytes ignored",
             {9, 1, 1, 0xFF, 0xFF, 4, 0, 0xFF, 0xFF, 0xFF},
             BiosReport{"[BIOSMsg] PCI Slot1" + pciText, EventLevel::warning}},
        Case{"9 bytes", {1, 1, 1, 235, 2, 1, 0, 0, 0}, lengthInvalid},
        Case{"11 bytes", {1, 1, 1, 235, 2, 1, 0, 0, 0, 0, 0}, lengthInvalid},
        Case{"no valid code", {1, 1, 0, 235, 2, 1, 0, 0, 0, 0}, noValidCode},
        Case{"no valid code, type 0",
             {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
             noValidCode},
        Case{"no valid code, type 28",
             {28, 1, 0, 0, 0, 0, 0, 0, 0, 0},
             noValidCode},
        Case{
            "memory, byte 6 set", {1, 1, 1, 235, 2, 1, 1, 0, 0, 0}, outOfRange},
        Case{"memory, byte 5 is 2",
             {1, 1, 1, 235, 2, 2, 0, 0, 0, 0},
             outOfRange},
        Case{"memory, byte 7 is 2",
             {1, 1, 1, 235, 2, 0, 0, 2, 0, 0},
             outOfRange},
        Case{
            "memory, byte 8 set", {1, 1, 1, 235, 2, 0, 0, 0, 1, 0}, outOfRange},
        Case{"PCI, byte 6 set", {8, 1, 1, 0, 0, 6, 1, 0, 0, 0}, outOfRange},
        Case{"PCI, port 5", {8, 1, 1, 0, 0, 5, 0, 0, 0, 0}, outOfRange}));

// Sweeps all 256 record types with code 2/0 and every DIMM byte zero: types 1 to 5 log a memory
// warning, 8 and 9 are refused because port 0 is no slot, the rest of 6 to 27 are dropped, and 0
// and 28 to 255 are out of range.
TEST(ErrorWarningsTest, RecordTypesAreLoggedDroppedOrRefused)
{
    // Bytes valid for a memory record and a PCI record alike.
    for (int type = 0; type <= 255; ++type)
    {
        const auto decision =
            decide({static_cast<uint8_t>(type), 1, 1, 2, 0, 0, 0, 0, 0, 0});
        // Labels each failure with the type, since the expectations do not print it.
        SCOPED_TRACE("type " + std::to_string(type));
        if (type >= 1 && type <= 5)
        {
            EXPECT_EQ(decision, ReportDecision(BiosReport{
                                    "[BIOSMsg] DIMM0: UDIMM is plugged into a "
                                    "RDIMM/LRDIMM only board",
                                    EventLevel::warning}));
        }
        else if (type == 8 || type == 9)
        {
            EXPECT_EQ(decision, ReportDecision(outOfRange)); // port 0
        }
        else if (type >= 6 && type <= 27)
        {
            EXPECT_EQ(decision, ReportDecision(Ignored{}));
        }
        else
        {
            EXPECT_EQ(decision, ReportDecision(outOfRange));
        }
    }
}

// Tries every allowed pair of bytes 5 and 7; for example byte 5 = 1 and byte 7 = 0 must name
// DIMM2.
TEST(ErrorWarningsTest, DimmNumberIsTwiceByte5PlusByte7)
{
    for (uint8_t first : {0, 1})
    {
        for (uint8_t second : {0, 1})
        {
            const auto decision =
                decide({4, 1, 1, 235, 2, first, 0, second, 0, 0});
            const auto expected = "[BIOSMsg] DIMM" +
                                  std::to_string(2 * first + second) +
                                  ": Hardware memtest failed";
            EXPECT_EQ(decision, ReportDecision(
                                    BiosReport{expected, EventLevel::warning}));
        }
    }
}

// Uses a valid PCI slot-0 record so only byte 1 varies: 1 is warning, 2 critical, and every other
// value, 0 and 3 to 255 alike, informational.
TEST(ErrorWarningsTest, SeverityByteGivesTheLevel)
{
    for (int severity = 0; severity <= 255; ++severity)
    {
        const auto decision =
            decide({8, static_cast<uint8_t>(severity), 1, 0, 0, 6, 0, 0, 0, 0});
        const auto expected = severity == 1   ? EventLevel::warning
                              : severity == 2 ? EventLevel::critical
                                              : EventLevel::informational;
        EXPECT_EQ(decision, ReportDecision(BiosReport{
                                "[BIOSMsg] PCI Slot0" + pciText, expected}))
            << "severity " << severity;
    }
}

TEST(ErrorWarningsTest, AnyRequestGetsADocumentedAnswer)
{
    // A fixed seed keeps the random requests the same on every run.
    std::mt19937 random(0x78);
    for (size_t length = 0; length <= oem_test::longestFuzzedRequest; ++length)
    {
        // Only 10-byte requests get past the length check, so they get most of the rounds.
        const int rounds = length == 10 ? 20000 : 20;
        for (int round = 0; round < rounds; ++round)
        {
            const auto request = oem_test::randomRequest(length, random);
            const auto decision = decideErrorWarnings(request.bytes());
            // Every other length must be refused for its length alone, whatever the bytes.
            if (length != 10)
            {
                ASSERT_EQ(decision, ReportDecision(lengthInvalid));
                continue;
            }
            // Ignored decisions are accepted without a check; rejections and reports must be kinds
            // the table above shows.
            if (const auto* rejection = std::get_if<Rejection>(&decision))
            {
                ASSERT_TRUE(*rejection == noValidCode ||
                            *rejection == outOfRange);
            }
            else if (const auto* report = std::get_if<BiosReport>(&decision))
            {
                ASSERT_TRUE(report->message.starts_with("[BIOSMsg] DIMM") ||
                            report->message.starts_with("[BIOSMsg] PCI Slot"))
                    << report->message;
            }
        }
    }
}

TEST(ErrorWarningsTest, EmptyRequestWithNullPointerIsALengthError)
{
    // A null pointer with length zero must be judged on its length like any other empty request,
    // giving lengthInvalid.
    EXPECT_EQ(decideErrorWarnings({static_cast<const uint8_t*>(nullptr), 0}),
              ReportDecision(lengthInvalid));
}

} // namespace
