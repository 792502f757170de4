// Command 0x7A: CMOS checksum results from the BIOS.
#include "bios/event_logging.hpp"
#include "decision_printers.hpp"
#include "exact_request.hpp"

#include <gtest/gtest.h>

namespace
{

using ipmi::BiosReport;
using ipmi::decideEventLogging;
using ipmi::Ignored;
using ipmi::Rejection;
using ipmi::ReportDecision;
using oem_test::ExactRequest;

// Every malformed request, whatever is wrong with it, gets this same 0xC9 rejection.
const Rejection outOfRange{0xC9, "Parameter out of range"};
const BiosReport cmosFailure{"[BIOSEvent] CMOS Checksum Validation Failed, "
                             "BIOS Booting with default settings",
                             logging::EventLevel::warning};

// One request and the decision it must give; PrintTo shows only the bytes when a case fails.
struct Case
{
    std::vector<uint8_t> request;
    ReportDecision expected;

    friend void PrintTo(const Case& c, std::ostream* os)
    {
        *os << ::testing::PrintToString(c.request);
    }
};

class EventLoggingCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(EventLoggingCase, Decides)
{
    EXPECT_EQ(decideEventLogging(ExactRequest(GetParam().request).bytes()),
              GetParam().expected);
}

// Byte 0 must be 0 and byte 1 must exist. Byte 1 = 0 is ignored, any nonzero byte 1 is the CMOS
// failure, and bytes after the second never matter, as {0, 1, 5, 7} shows.
INSTANTIATE_TEST_SUITE_P(
    Requests, EventLoggingCase,
    ::testing::Values(Case{{}, outOfRange}, Case{{0}, outOfRange},
                      Case{{1}, outOfRange}, Case{{1, 1}, outOfRange},
                      Case{{0xFF, 0}, outOfRange}, Case{{0, 0}, Ignored{}},
                      Case{{0, 0, 9}, Ignored{}}, Case{{0, 1}, cmosFailure},
                      Case{{0, 0xFF}, cmosFailure},
                      Case{{0, 1, 5, 7}, cmosFailure}));

TEST(EventLoggingTest, AnyRequestGetsADocumentedAnswer)
{
    std::mt19937 random(0x7A);
    for (size_t length = 0; length <= oem_test::longestFuzzedRequest; ++length)
    {
        for (int round = 0; round < 50; ++round)
        {
            const auto request = oem_test::randomRequest(length, random);
            const auto bytes = request.bytes();
            // The rule restated: lengths 0 and 1 and any nonzero byte 0 are out of range, and
            // otherwise byte 1 chooses between ignored and the failure.
            const ReportDecision expected =
                length < 2 || bytes[0] != 0 ? ReportDecision(outOfRange)
                : bytes[1] == 0             ? ReportDecision(Ignored{})
                                            : ReportDecision(cmosFailure);
            // The length is streamed so that a failure shows which request size broke.
            ASSERT_EQ(decideEventLogging(bytes), expected) << length;
        }
    }
}

TEST(EventLoggingTest, EmptyRequestWithNullPointerIsOutOfRange)
{
    // A null pointer with length 0 must be handled like any empty request, without being
    // dereferenced.
    EXPECT_EQ(decideEventLogging({static_cast<const uint8_t*>(nullptr), 0}),
              ReportDecision(outOfRange));
}

} // namespace
