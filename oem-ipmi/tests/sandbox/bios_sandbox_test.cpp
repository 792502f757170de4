// Inside the sandbox: commands 0x78, 0x7A and 0x7D through the IPMI daemon,
// with the event log, the journal and the daemon's standard error read back.
#include "sandbox_clients.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

using namespace oem_sandbox;

constexpr uint8_t errorWarnings = 0x78;
constexpr uint8_t eventLogging = 0x7A;
constexpr uint8_t firmwareInfo = 0x7D;

// A request that must be refused: its answer, and the one ERR message that
// goes with it.
struct Refusal
{
    const char* what;
    uint8_t cmd;
    Bytes request;
    // Expected completion code; a refusal can still answer 0x00, as the error-warning cases
    // without a valid code do.
    uint8_t cc;
    // The full journal text, handler prefix included, that must appear exactly once more.
    std::string message;
};

class BiosCommandsTest : public ::testing::Test
{
  protected:
    // Each test starts from fresh services, which the empty event-log checks and the accumulating
    // expected log rely on.
    void SetUp() override { resetServices(); }

    // Sends the refused request and checks that it leaves exactly its one
    // journal message and nothing else: no data, no entry, no stderr line.
    static void expectRefused(const Refusal& refusal)
    {
        SCOPED_TRACE(refusal.what);
        // Counts are taken first and compared as deltas, since the journal and the daemon's error
        // count keep what earlier requests left.
        const auto before = journalCount(refusal.message, 3);
        const auto errorsBefore = daemonErrorCount();
        const auto logBefore = daemonLog();

        // A refusal carries no response data, whatever its completion code.
        EXPECT_EQ(execute(refusal.cmd, refusal.request),
                  (IpmiAnswer{refusal.cc, {}}));

        EXPECT_EQ(journalCount(refusal.message, 3), before + 1);
        EXPECT_EQ(daemonErrorCount(), errorsBefore + 1);
        EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
        // daemonLog must not grow: a refused request writes no report.
        EXPECT_EQ(daemonLog(), logBefore);
    }

    // Sends an accepted request that must leave no trace.
    static void expectSilentlyAccepted(uint8_t cmd, const Bytes& request)
    {
        SCOPED_TRACE("command " + std::to_string(cmd) + ", " +
                     std::to_string(request.size()) + " bytes");
        // Unlike expectRefused, no journal count is checked here, only that the daemon's error
        // count stays put.
        const auto errorsBefore = daemonErrorCount();
        const auto logBefore = daemonLog();
        EXPECT_EQ(execute(cmd, request), (IpmiAnswer{0x00, {}}));
        EXPECT_EQ(daemonErrorCount(), errorsBefore);
        EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
        EXPECT_EQ(daemonLog(), logBefore);
    }
};

// Prefixes of each handler's journal messages; the tests append the message text to them.
const std::string errorWarningsName = "ipmiOEMBIOSSetErrorWarnings: ";
const std::string eventLoggingName = "ipmiOEMBIOSEventLogging: ";
const std::string firmwareInfoName = "ipmiOEMBIOSGetFWInfo: ";

TEST_F(BiosCommandsTest, ErrorWarningsRefusals)
{
    const auto outOfRange = errorWarningsName + "Parameter out of range";
    const auto badLength = errorWarningsName + "Invalid Data Length";
    const auto noCode = errorWarningsName + "Invalid Major/Minor Error code";
    // Requests must be exactly 10 bytes; 9, 11 or none answer 0xC7. Byte 2 of zero means no valid
    // code and answers 0x00, and the type 28 case shows this check comes before the type range.
    // Types 0, 28 and 255 fall outside 1 to 27. Memory type 1 needs bytes 5 and 7 at most 1 and
    // bytes 6 and 8 zero; PCI types 8 and 9 need byte 6 zero and reject port 5.
    const std::vector<Refusal> refusals{
        {"empty", errorWarnings, {}, 0xC7, badLength},
        {"9 bytes",
         errorWarnings,
         {1, 1, 1, 235, 2, 1, 0, 0, 0},
         0xC7,
         badLength},
        {"11 bytes",
         errorWarnings,
         {1, 1, 1, 235, 2, 1, 0, 0, 0, 0, 0},
         0xC7,
         badLength},
        {"no valid code",
         errorWarnings,
         {1, 1, 0, 235, 2, 1, 0, 0, 0, 0},
         0x00,
         noCode},
        {"no valid code, type 28",
         errorWarnings,
         {28, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         0x00,
         noCode},
        {"type 0",
         errorWarnings,
         {0, 1, 1, 235, 2, 0, 0, 0, 0, 0},
         0xC9,
         outOfRange},
        {"type 28",
         errorWarnings,
         {28, 1, 1, 235, 2, 0, 0, 0, 0, 0},
         0xC9,
         outOfRange},
        {"type 255",
         errorWarnings,
         {255, 1, 1, 235, 2, 0, 0, 0, 0, 0},
         0xC9,
         outOfRange},
        {"memory, byte 6",
         errorWarnings,
         {1, 1, 1, 235, 2, 0, 1, 0, 0, 0},
         0xC9,
         outOfRange},
        {"memory, byte 5 = 2",
         errorWarnings,
         {1, 1, 1, 235, 2, 2, 0, 0, 0, 0},
         0xC9,
         outOfRange},
        {"memory, byte 7 = 2",
         errorWarnings,
         {1, 1, 1, 235, 2, 0, 0, 2, 0, 0},
         0xC9,
         outOfRange},
        {"memory, byte 8",
         errorWarnings,
         {1, 1, 1, 235, 2, 0, 0, 0, 1, 0},
         0xC9,
         outOfRange},
        {"PCI, byte 6",
         errorWarnings,
         {8, 1, 1, 0, 0, 6, 1, 0, 0, 0},
         0xC9,
         outOfRange},
        {"PCI, port 5",
         errorWarnings,
         {9, 1, 1, 0, 0, 5, 0, 0, 0, 0},
         0xC9,
         outOfRange},
    };
    for (const auto& refusal : refusals)
    {
        expectRefused(refusal);
    }
}

TEST_F(BiosCommandsTest, ErrorWarningsOtherTypesAreDropped)
{
    // Types within range that are reported neither as memory nor as PCI are accepted and leave no
    // entry, error or report.
    for (uint8_t type : {6, 7, 10, 27})
    {
        expectSilentlyAccepted(errorWarnings,
                               {type, 1, 1, 235, 2, 0, 0, 0, 0, 0});
    }
}

TEST_F(BiosCommandsTest, ErrorWarningsAreLoggedWithTheirLevel)
{
    // Byte 1 picks the level: 1 Warning, 2 Critical, and 0, 3 or 255 Informational. Bytes 3 and 4
    // are the major and minor code, printed when no text matches. Third record: byte 5 = 1, byte 7
    // = 0 gives DIMM2; fifth: 2 * 1 + 1 gives DIMM3.
    const std::vector<std::pair<Bytes, EventLogEntry>> records{
        // DIMM number 2 * byte 5 + byte 7, the decoder's texts.
        {{1, 1, 1, 235, 2, 0, 0, 0, 0, 0},
         {"[BIOSMsg] DIMM0: Hardware memtest failed", "Warning"}},
        {{2, 2, 1, 235, 1, 0, 0, 1, 0, 0},
         {"[BIOSMsg] DIMM1: Software memtest failure", "Critical"}},
        {{3, 0, 1, 0x58, 3, 1, 0, 0, 0, 0},
         {"[BIOSMsg] DIMM2: WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 3)",
          "Informational"}},
        {{5, 3, 1, 1, 0, 1, 0, 1, 0, 0x77},
         {"[BIOSMsg] DIMM3: Cannot decode error code [Major-code:0x01; "
          "Minor-code:0x00]",
          "Informational"}},
        {{4, 255, 1, 7, 0, 1, 0, 1, 0, 0},
         {"[BIOSMsg] DIMM3: DIMM is not compatible with the IMC memory "
          "controller",
          "Informational"}},
        // Port 6 is slot 0, port 4 slot 1; memory bytes don't matter.
        {{8, 2, 1, 0xFF, 0xFF, 6, 0, 0xFF, 0xFF, 0xFF},
         {"[BIOSMsg] PCI Slot0: PCI Error. Please check BIOS logs for more "
          "details",
          "Critical"}},
        {{9, 1, 1, 0, 0, 4, 0, 0, 0, 0},
         {"[BIOSMsg] PCI Slot1: PCI Error. Please check BIOS logs for more "
          "details",
          "Warning"}},
    };
    // Entries accumulate within the test, so after each request the whole log is compared with
    // every entry so far, in order.
    std::vector<EventLogEntry> expected;
    for (const auto& [request, entry] : records)
    {
        SCOPED_TRACE(entry.message);
        const auto logBefore = daemonLog();
        EXPECT_EQ(execute(errorWarnings, request), (IpmiAnswer{0x00, {}}));
        expected.push_back(entry);
        EXPECT_EQ(eventLog(), expected);
        // Each report is also appended to daemonLog as exactly its message plus a newline.
        EXPECT_EQ(daemonLog().substr(logBefore.size()), entry.message + "\n");
    }
}

TEST_F(BiosCommandsTest, ErrorWarningThroughIpmitool)
{
    EXPECT_EQ(ipmitoolRaw(errorWarnings, {1, 1, 1, 235, 2, 1, 0, 0, 0, 0}),
              (IpmiAnswer{0x00, {}}));
    EXPECT_EQ(eventLog(),
              (std::vector<EventLogEntry>{
                  {"[BIOSMsg] DIMM2: Hardware memtest failed", "Warning"}}));

    // One Create call, with an empty AdditionalData map.
    std::vector<std::pair<std::string, nlohmann::json>> creates;
    // Only Create calls are kept, and their JSON arguments are compared as parsed values, so
    // spacing in the text does not matter.
    for (const auto& call : receivedCalls())
    {
        if (call.member == "Create")
        {
            creates.emplace_back(call.signature,
                                 nlohmann::json::parse(call.argumentsJson));
        }
    }
    // Signature ssa{ss}: the message, the level as the full Entry.Level enumeration name, and an
    // empty string-to-string map.
    const auto arguments = nlohmann::json::parse(
        R"(["[BIOSMsg] DIMM2: Hardware memtest failed",)"
        R"( "xyz.openbmc_project.Logging.Entry.Level.Warning", {}])");
    EXPECT_EQ(creates, (std::vector<std::pair<std::string, nlohmann::json>>{
                           {"ssa{ss}", arguments}}));
}

TEST_F(BiosCommandsTest, EventLoggingRefusals)
{
    const auto outOfRange = eventLoggingName + "Parameter out of range";
    // An empty request, a lone selector 0, selector 1 with data and selector 0xFF all answer 0xC9;
    // even the empty one does, where command 0x78 answers 0xC7.
    for (const Bytes& request : {Bytes{}, Bytes{0}, Bytes{1, 1}, Bytes{0xFF}})
    {
        expectRefused(
            {"refused event", eventLogging, request, 0xC9, outOfRange});
    }
}

TEST_F(BiosCommandsTest, EventLoggingCmosResults)
{
    // Selector 0 with result 0 reports nothing; any other result, here 1 and 0xFF, logs the CMOS
    // failure as a Warning.
    expectSilentlyAccepted(eventLogging, {0, 0});

    const std::string failure = "[BIOSEvent] CMOS Checksum Validation Failed, "
                                "BIOS Booting with default settings";
    const auto logBefore = daemonLog();
    EXPECT_EQ(execute(eventLogging, {0, 1}), (IpmiAnswer{0x00, {}}));
    EXPECT_EQ(daemonLog().substr(logBefore.size()), failure + "\n");
    EXPECT_EQ(execute(eventLogging, {0, 0xFF}), (IpmiAnswer{0x00, {}}));
    // Bytes after the second are ignored: {0, 1, 5, 7} logs the same failure, giving three entries
    // in all.
    EXPECT_EQ(ipmitoolRaw(eventLogging, {0, 1, 5, 7}), (IpmiAnswer{0x00, {}}));
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>(3, {failure, "Warning"}));
}

TEST_F(BiosCommandsTest, AReportWhoseEntryCannotBeMadeIsStillAccepted)
{
    const std::string failure = "Failed to create event log entry";
    const std::string report = "[BIOSMsg] DIMM2: Hardware memtest failed";
    // The logging service's Create answers with an InternalFailure error, so no entry can be made.
    injectError("xyz.openbmc_project.Logging.Create", "Create",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    const auto failuresBefore = journalFieldValues(failure, 3, "ERROR");
    const auto logBefore = daemonLog();

    // The request still answers 0x00: a failed entry does not become a refusal.
    EXPECT_EQ(execute(errorWarnings, {1, 1, 1, 235, 2, 1, 0, 0, 0, 0}),
              (IpmiAnswer{0x00, {}}));

    auto expectedFailures = failuresBefore;
    expectedFailures.push_back(
        "sd_bus_call noreply: xyz.openbmc_project.Common.Error."
        "InternalFailure: refused for the test");
    // The failure is journaled with an ERROR field that holds the D-Bus error name and message.
    EXPECT_EQ(journalFieldValues(failure, 3, "ERROR"), expectedFailures);
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
    // The report still reaches daemonLog although no event entry exists.
    EXPECT_EQ(daemonLog().substr(logBefore.size()), report + "\n");
}

class FirmwareInfoTest : public BiosCommandsTest
{
  protected:
    static void writeRelease(const std::string& name,
                             const std::string& contents)
    {
        const auto path = std::filesystem::path("/etc") / name;
        // Removing first means a directory left at the path, as AnUnreadableFileIsAnError makes
        // one, is replaced by a plain file.
        std::filesystem::remove_all(path);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // command reads the file.
        std::ofstream(path, std::ios::binary) << contents;
    }
    static void removeRelease(const std::string& name)
    {
        std::filesystem::remove_all(std::filesystem::path("/etc") / name);
    }
    static Bytes bytesOf(const std::string& text)
    {
        return {text.begin(), text.end()};
    }
};

TEST_F(FirmwareInfoTest, Refusals)
{
    // The request must be exactly one byte, the component: 0 reads os-release, 1 reads
    // cpld-release, and 2 is out of range.
    const auto badLength = firmwareInfoName + "Invalid Data Length";
    expectRefused({"empty", firmwareInfo, {}, 0xC7, badLength});
    expectRefused({"2 bytes", firmwareInfo, {0, 0}, 0xC7, badLength});
    expectRefused({"component 2",
                   firmwareInfo,
                   {2},
                   0xC9,
                   firmwareInfoName + "Parameter out of range"});
}

TEST_F(FirmwareInfoTest, VersionsAreCutAtTheirLimits)
{
    // The value starts right after VERSION_ID= and is cut by length, not at a newline: 12 bytes
    // for os-release, so 2.10.0-rc1-abc becomes 2.10.0-rc1-a, and 9 for cpld-release, so only the
    // final newline after BUILD=7 is lost.
    writeRelease("os-release", "ID=kelvo\nVERSION_ID=2.10.0-rc1-abc\nX=1\n");
    writeRelease("cpld-release", "VERSION_ID=2\nBUILD=7\n");
    EXPECT_EQ(execute(firmwareInfo, {0}),
              (IpmiAnswer{0x00, bytesOf("2.10.0-rc1-a")}));
    EXPECT_EQ(execute(firmwareInfo, {1}),
              (IpmiAnswer{0x00, bytesOf("2\nBUILD=7")}));
    EXPECT_EQ(ipmitoolRaw(firmwareInfo, {0}),
              (IpmiAnswer{0x00, bytesOf("2.10.0-rc1-a")}));
}

TEST_F(FirmwareInfoTest, TheKeyIsFoundAnywhereInTheFirst300Bytes)
{
    // The key is matched as plain text, so it is found inside OTHER_VERSION_ID; what follows, x, a
    // newline and VERSION_ID, is exactly 12 bytes.
    writeRelease("os-release", "OTHER_VERSION_ID=x\nVERSION_ID=\"1.0\"\n");
    EXPECT_EQ(execute(firmwareInfo, {0}),
              (IpmiAnswer{0x00, bytesOf("x\nVERSION_ID")}));

    writeRelease("cpld-release", "VERSION_ID=\"1.0\"\n");
    // Quotes and the newline are kept: those six bytes fit within the 9-byte limit.
    EXPECT_EQ(execute(firmwareInfo, {1}),
              (IpmiAnswer{0x00, bytesOf("\"1.0\"\n")}));

    // Only the first 300 bytes are searched; here the key starts at byte 300 and is not found, so
    // the answer is empty.
    writeRelease("os-release", std::string(300, '#') + "VERSION_ID=9.9\n");
    EXPECT_EQ(execute(firmwareInfo, {0}), (IpmiAnswer{0x00, {}}));

    // 287 fillers plus the 11-byte key put the value at byte 298, so only bytes 298 and 299, 9 and
    // the dot, fall within the 300.
    writeRelease("os-release", std::string(287, '#') + "VERSION_ID=9.8.7.6\n");
    EXPECT_EQ(execute(firmwareInfo, {0}), (IpmiAnswer{0x00, bytesOf("9.")}));
}

// A missing file answers 0x00 with no data and leaves no journal error.
TEST_F(FirmwareInfoTest, AMissingFileIsAnEmptyVersion)
{
    removeRelease("cpld-release");
    expectSilentlyAccepted(firmwareInfo, {1});
}

TEST_F(FirmwareInfoTest, AnUnreadableFileIsAnError)
{
    removeRelease("cpld-release");
    // A directory at the path exists but cannot be read as a file, which answers 0xFF.
    std::filesystem::create_directory("/etc/cpld-release");
    expectRefused({"directory",
                   firmwareInfo,
                   {1},
                   0xFF,
                   firmwareInfoName + "Unable to read version file"});
    // Removed again so the directory does not stay in /etc for later tests.
    removeRelease("cpld-release");
}

} // namespace
