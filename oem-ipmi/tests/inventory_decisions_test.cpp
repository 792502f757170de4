// The inventory commands' checks: which requests are refused, dropped or
// published, and where.
#include "decision_printers.hpp"
#include "exact_request.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/set_begin_end_send_spd.hpp"
#include "inventory/set_cpu_info.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"

#include <gtest/gtest.h>

namespace ipmi
{

// These printers are declared in namespace ipmi so that gtest finds them by argument lookup and
// shows decisions readably when a check fails.
inline void PrintTo(const Dropped&, std::ostream* os)
{
    *os << "Dropped";
}

inline void PrintTo(const ObjectIndex& object, std::ostream* os)
{
    *os << "ObjectIndex{" << object.index << "}";
}

inline void PrintTo(const DimmReport& report, std::ostream* os)
{
    *os << "DimmReport{" << report.dimm << ", SPD";
    // Each SPD byte is printed as a number rather than as a character.
    for (uint8_t byte : report.spd)
    {
        *os << ' ' << int(byte);
    }
    *os << "}";
}

} // namespace ipmi

namespace
{

using ipmi::DimmReport;
using ipmi::Dropped;
using ipmi::ObjectIndex;
using ipmi::RecordDecision;
using ipmi::Rejection;
using ipmi::TransferStep;
using oem_test::ExactRequest;
using Bytes = std::vector<uint8_t>;

// The one rejection every command here answers bad input with: completion code 0xC9.
const Rejection outOfRange{0xC9, "Parameter out of range"};

// `count` bytes counting up from `first`.
Bytes counting(size_t count, uint8_t first = 0)
{
    // The values wrap modulo 256 through the cast. For example, counting(3, 5) gives {5, 6, 7}.
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
    {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

template <typename Decision>
struct Case
{
    const char* what;
    Bytes request;
    Decision expected;

    // Lets gtest name a failing parameter by its `what` text, since the suites give no name
    // generator.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

// --- 0x77 ---------------------------------------------------------------

using DimmDecision = std::variant<Rejection, DimmReport>;

// The expected SPD starts with the given bytes, and the rest of the array stays zero. For example,
// report(1, {0x92, 0x11}) holds 0x92, 0x11 and then zeros.
DimmReport report(int dimm, const Bytes& spdStart)
{
    DimmReport expected{dimm, {}};
    std::copy(spdStart.begin(), spdStart.end(), expected.spd.begin());
    return expected;
}

class DimmPresenceCase : public ::testing::TestWithParam<Case<DimmDecision>>
{
};

TEST_P(DimmPresenceCase, Decides)
{
    // The request reaches decideDimmPresence through ExactRequest; the result is either a
    // Rejection or a DimmReport.
    EXPECT_EQ(
        ipmi::decideDimmPresence(ExactRequest(GetParam().request).bytes()),
        GetParam().expected);
}

// The request needs at least three bytes. The first two must each be 0 or 1, and the third must be
// zero. The DIMM number is the first digit times two plus the second, so {1, 1} gives DIMM 3. SPD
// bytes follow from byte 3, and only the first 182 are kept: of 300 counted bytes starting at 5,
// only counting(182, 5) appears.
INSTANTIATE_TEST_SUITE_P(
    Requests, DimmPresenceCase,
    ::testing::Values(
        Case<DimmDecision>{"empty", {}, outOfRange},
        Case<DimmDecision>{"2 bytes", {0, 0}, outOfRange},
        Case<DimmDecision>{"first digit 2", {2, 0, 0}, outOfRange},
        Case<DimmDecision>{"first digit 0x80", {0x80, 0, 0}, outOfRange},
        Case<DimmDecision>{"second digit 2", {0, 2, 0}, outOfRange},
        Case<DimmDecision>{"byte 2 set", {1, 1, 1, 0x0B}, outOfRange},
        Case<DimmDecision>{
            "no SPD byte reads as all zero", {0, 0, 0}, report(0, {})},
        Case<DimmDecision>{
            "DIMM 1", {0, 1, 0, 0x92, 0x11}, report(1, {0x92, 0x11})},
        Case<DimmDecision>{"DIMM 2", {1, 0, 0, 7}, report(2, {7})},
        Case<DimmDecision>{"DIMM 3, SPD bytes 0 to 181 of a longer record",
                           concat({1, 1, 0}, counting(300, 5)),
                           report(3, counting(182, 5))}));

// --- 0x76 ---------------------------------------------------------------

using StepDecision = std::variant<Rejection, TransferStep>;

class BeginEndCase : public ::testing::TestWithParam<Case<StepDecision>>
{
};

TEST_P(BeginEndCase, Decides)
{
    EXPECT_EQ(
        ipmi::decideBeginEndSendSpd(ExactRequest(GetParam().request).bytes()),
        GetParam().expected);
}

// Only the first byte is read. Zero begins the transfer, and any other value ends it; only an
// empty request is refused.
INSTANTIATE_TEST_SUITE_P(
    Requests, BeginEndCase,
    ::testing::Values(Case<StepDecision>{"empty", {}, outOfRange},
                      Case<StepDecision>{"begin", {0}, TransferStep::begin},
                      Case<StepDecision>{"begin, later bytes ignored",
                                         {0, 1, 0xFF},
                                         TransferStep::begin},
                      Case<StepDecision>{"end", {1}, TransferStep::end},
                      Case<StepDecision>{"any non-zero byte ends",
                                         {0x80, 0},
                                         TransferStep::end}));

// --- 0x7B ---------------------------------------------------------------

Bytes pciRecord(uint8_t rootPort)
{
    // A 14-byte record whose root-port code sits at index 8. The other bytes are fixed, so the
    // cases differ only in that code.
    return {0x10, 0xDE,     0x1E, 0xB8, 0x10, 0xDE, 0x12,
            0xA2, rootPort, 0x03, 0x10, 0xAA, 0xBB, 0xCC};
}

Bytes shortPciRecord()
{
    // Dropping the last byte leaves 13 bytes, one short of the required length.
    auto record = pciRecord(1);
    record.pop_back();
    return record;
}

class PciInfoCase : public ::testing::TestWithParam<Case<RecordDecision>>
{
};

TEST_P(PciInfoCase, Decides)
{
    EXPECT_EQ(ipmi::decidePciInfo(ExactRequest(GetParam().request).bytes()),
              GetParam().expected);
}

// Only a request of exactly 14 bytes is accepted. Code 1 gives ObjectIndex 1 and code 5 gives
// ObjectIndex 0. Every other code tried (0, 2, 10, 255) is dropped rather than refused.
INSTANTIATE_TEST_SUITE_P(
    Requests, PciInfoCase,
    ::testing::Values(
        Case<RecordDecision>{"empty", {}, outOfRange},
        Case<RecordDecision>{"13 bytes", shortPciRecord(), outOfRange},
        Case<RecordDecision>{"15 bytes", concat(pciRecord(1), {0}), outOfRange},
        Case<RecordDecision>{"root port 1A fills PCI_1", pciRecord(1),
                             ObjectIndex{1}},
        Case<RecordDecision>{"root port 2A fills PCI_0", pciRecord(5),
                             ObjectIndex{0}},
        Case<RecordDecision>{"root port 1B", pciRecord(2), Dropped{}},
        Case<RecordDecision>{"root port 3B", pciRecord(10), Dropped{}},
        Case<RecordDecision>{"no root port", pciRecord(0), Dropped{}},
        Case<RecordDecision>{"code 255", pciRecord(255), Dropped{}}));

// --- 0x7F ---------------------------------------------------------------

class HddInfoCase : public ::testing::TestWithParam<Case<RecordDecision>>
{
};

TEST_P(HddInfoCase, Decides)
{
    // The request reaches decideHddInfo through ExactRequest; the result is a Rejection, an
    // ObjectIndex or Dropped.
    EXPECT_EQ(ipmi::decideHddInfo(ExactRequest(GetParam().request).bytes()),
              GetParam().expected);
}

// The layout is: controller byte, model length, model, size length, size. The request must be at
// least 10 bytes long, and each length must fit inside it. Bytes after the size text are not read.
// Controller 0 gives index 0, controller 1 gives index 1, and controller 2 is dropped. The lengths
// are checked first, so a bad length is refused even when the controller would have been dropped.
INSTANTIATE_TEST_SUITE_P(
    Requests, HddInfoCase,
    ::testing::Values(
        Case<RecordDecision>{"empty", {}, outOfRange},
        Case<RecordDecision>{
            "9 bytes", {0, 3, 'A', 'B', 'C', 3, '1', 'T', 'B'}, outOfRange},
        Case<RecordDecision>{"10 bytes, texts fit",
                             {0, 3, 'A', 'B', 'C', 4, '1', '0', 'T', 'B'},
                             ObjectIndex{0}},
        Case<RecordDecision>{"SATA",
                             {0, 3, 'A', 'B', 'C', 5, '4', '8', '0', 'G', 'B'},
                             ObjectIndex{0}},
        Case<RecordDecision>{"sSATA",
                             {1, 3, 'A', 'B', 'C', 5, '4', '8', '0', 'G', 'B'},
                             ObjectIndex{1}},
        Case<RecordDecision>{"controller 2",
                             {2, 3, 'A', 'B', 'C', 5, '4', '8', '0', 'G', 'B'},
                             Dropped{}},
        Case<RecordDecision>{
            "bytes after the size text are not read",
            concat({1, 0, 7, 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
                   Bytes(20, 0xFF)),
            ObjectIndex{1}},
        Case<RecordDecision>{"size length byte past the end",
                             concat({0, 8}, counting(8, 'a')), outOfRange},
        Case<RecordDecision>{"model length 255", concat({0, 255}, Bytes(20, 1)),
                             outOfRange},
        Case<RecordDecision>{"size text one byte too long",
                             {0, 3, 'A', 'B', 'C', 6, '4', '8', '0', 'G', 'B'},
                             outOfRange},
        Case<RecordDecision>{"lengths checked before the controller",
                             {7, 3, 'A', 'B', 'C', 6, '4', '8', '0', 'G', 'B'},
                             outOfRange}));

// --- 0x7C ---------------------------------------------------------------

TEST(CpuInfoCheckTest, RefusesOnlyAnEmptyRequestAndSelectorsAbove6)
{
    EXPECT_EQ(ipmi::checkCpuInfoRequest({}), outOfRange);
    // Runs all 256 selector values. Selectors 0 to 6, each followed by four bytes, pass with
    // std::nullopt, and every selector above 6 gets outOfRange.
    for (int selector = 0; selector <= 255; ++selector)
    {
        const Bytes request{static_cast<uint8_t>(selector), 1, 2, 3, 4};
        const auto expected =
            selector <= 6 ? std::nullopt : std::optional<Rejection>(outOfRange);
        EXPECT_EQ(ipmi::checkCpuInfoRequest(ExactRequest(request).bytes()),
                  expected)
            << "selector " << selector;
    }
}

} // namespace
