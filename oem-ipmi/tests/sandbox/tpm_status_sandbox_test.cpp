// Inside the sandbox: command 0x80 through the IPMI daemon against the
// stand-in settings service, systemd and chassis.
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace
{

using namespace oem_sandbox;

constexpr uint8_t tpmStatus = 0x80;
// Journal priorities in syslog numbering: 3 is ERR and 6 is INFO.
constexpr int err = 3;
constexpr int info = 6;

// What StartUnit must receive for a power-off: the hard power-off target with the "replace" job
// mode.
const nlohmann::json hardPowerOff =
    nlohmann::json::array({"obmc-chassis-hard-poweroff@0.target", "replace"});

class TpmStatusTest : public ::testing::Test
{
  protected:
    // A reset before each test, so callsFrom(0) and eventLog() see only that test's calls and
    // entries.
    void SetUp() override { resetServices(); }

    // The type is passed through unchanged, so a test can also store TPMEnable with a type other
    // than "b".
    static void requireTpm(const std::string& type, const std::string& value)
    {
        setSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable", type, value);
    }

    // Sends `request` with the policy as it stands and checks that it is
    // answered `cc` with no data, with one more `message` at `priority`, no
    // power-off, no event-log entry and nothing on standard error.
    static void expectNoPowerOff(const Bytes& request, uint8_t cc,
                                 const std::string& message, int priority)
    {
        // The journal count, daemon log and call count are taken before the request, so the checks
        // that follow measure only what this request added.
        const auto before = journalCount(message, priority);
        const auto logBefore = daemonLog();
        const auto first = receivedCalls().size();
        EXPECT_EQ(execute(tpmStatus, request), (IpmiAnswer{cc, {}}));
        EXPECT_EQ(membersOf(callsFrom(first)),
                  std::vector<std::string>{"GetAll"});
        EXPECT_EQ(journalCount(message, priority), before + 1);
        EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
        EXPECT_EQ(chassisPowerState(), chassisOn);
        EXPECT_EQ(daemonLog(), logBefore);
    }
};

// One row of the decision table: the state byte sent, the expected completion code, journal
// message and priority, and the event-log text when the host is powered off.
struct Row
{
    uint8_t state;
    uint8_t cc;
    std::string message;
    int priority;
    std::optional<std::string> event; // the host is forced off after it
};

TEST_F(TpmStatusTest, EveryRowOfTheDecisionTable)
{
    const std::string name = "ipmiOEMBIOSGetTPMStatus: ";
    // States 1 to 3 power off with 0x00; 0 is answered 0x00 without one; 4 and 0xFF are both out
    // of range and answered 0xC9.
    const std::vector<Row> rows{
        {0, 0x00, name + "TPM is Functional", info, std::nullopt},
        {1, 0x00, name + "TPM is not present Powering off the host.", err,
         "[BIOSMsg] TPM is not present. Powering off the host."},
        {2, 0x00, name + "TPM is disabled Powering off the host.", err,
         "[BIOSMsg] TPM is disabled. Powering off the host."},
        {3, 0x00, name + "TPM is hidden Powering off the host.", err,
         "[BIOSMsg] TPM is hidden. Powering off the host."},
        {4, 0xC9, name + "Parameter out of range", err, std::nullopt},
        {0xFF, 0xC9, name + "Parameter out of range", err, std::nullopt},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("state " + std::to_string(row.state));
        resetServices();
        requireTpm("b", "true");
        // Rows without an event are checked by expectNoPowerOff and skip the power-off checks
        // below.
        if (!row.event)
        {
            expectNoPowerOff({row.state}, row.cc, row.message, row.priority);
            continue;
        }
        const auto before = journalCount(row.message, row.priority);
        const auto logBefore = daemonLog();
        EXPECT_EQ(execute(tpmStatus, {row.state}), (IpmiAnswer{row.cc, {}}));
        const auto calls = callsFrom(0);
        // The entry is made before the power-off is asked for.
        EXPECT_EQ(membersOf(calls),
                  (std::vector<std::string>{"GetAll", "Create", "StartUnit"}));
        EXPECT_EQ(argumentsOf(calls, "StartUnit"),
                  std::vector<nlohmann::json>{hardPowerOff});
        EXPECT_EQ(journalCount(row.message, row.priority), before + 1);
        // Each power-off row must leave exactly one entry, at the "Warning" level.
        EXPECT_EQ(eventLog(),
                  (std::vector<EventLogEntry>{{*row.event, "Warning"}}));
        EXPECT_EQ(chassisPowerState(), chassisOff);
        EXPECT_EQ(daemonLog(), logBefore);
    }
}

TEST_F(TpmStatusTest, ADisabledTpmThroughIpmitool)
{
    requireTpm("b", "true");
    EXPECT_EQ(ipmitoolRaw(tpmStatus, {2}), (IpmiAnswer{0x00, {}}));
    EXPECT_EQ(
        eventLog(),
        (std::vector<EventLogEntry>{
            {"[BIOSMsg] TPM is disabled. Powering off the host.", "Warning"}}));
    EXPECT_EQ(argumentsOf(callsFrom(0), "StartUnit"),
              std::vector<nlohmann::json>{hardPowerOff});
    EXPECT_EQ(chassisPowerState(), chassisOff);
}

TEST_F(TpmStatusTest, APolicyOffIgnoresEvenState7)
{
    requireTpm("b", "false");
    // With the policy off, even state 7, outside the table, is answered 0x00 with "Ignoring TPM
    // Status", so the policy is looked at before the state.
    expectNoPowerOff({7}, 0x00, "Ignoring TPM Status", info);
    expectNoPowerOff({1}, 0x00, "Ignoring TPM Status", info);
}

TEST_F(TpmStatusTest, TheLengthIsCheckedOnlyAfterThePolicyRead)
{
    requireTpm("b", "true");
    const std::string badLength =
        "ipmiOEMBIOSGetTPMStatus: Invalid Data Length";
    // Two bytes and no bytes are both answered 0xC7, yet GetAll on the policy path for the policy
    // interface is still the first call, which shows that the read precedes the length check.
    for (const Bytes& request : {Bytes{1, 0}, Bytes{}})
    {
        SCOPED_TRACE(std::to_string(request.size()) + " bytes");
        const auto first = receivedCalls().size();
        expectNoPowerOff(request, 0xC7, badLength, err);
        const auto calls = callsFrom(first);
        // ASSERT stops this case before calls[0] is read from an empty list.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].path, tpmPolicyPath);
        EXPECT_EQ(calls[0].interface, propertiesInterface);
        EXPECT_EQ(nlohmann::json::parse(calls[0].argumentsJson),
                  nlohmann::json::array({tpmPolicyInterface}));
    }
}

TEST_F(TpmStatusTest, APolicyThatCannotBeReadNeverPowersOff)
{
    const std::string unreadable =
        "Error while reading TPM Settings properties";
    requireTpm("s", "true");
    expectNoPowerOff({1}, 0xFF, unreadable, err);

    resetServices();
    removeSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable");
    expectNoPowerOff({2}, 0xFF, unreadable, err);

    resetServices();
    requireTpm("b", "true");
    injectError(propertiesInterface, "GetAll",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    expectNoPowerOff({3}, 0xFF, "GetAll method call error at TPM Setting", err);
}

// The host is powered off although the entry that says why cannot be made.
TEST_F(TpmStatusTest, AnEntryThatCannotBeMadeStopsNoPowerOff)
{
    requireTpm("b", "true");
    injectError("xyz.openbmc_project.Logging.Create", "Create",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    const std::string failure = "Failed to create event log entry";
    // The earlier ERROR values are read first, so the comparison after the request expects exactly
    // one appended failure.
    auto failures = journalFieldValues(failure, err, "ERROR");
    const std::string message =
        "ipmiOEMBIOSGetTPMStatus: TPM is not present Powering off the host.";
    const auto before = journalCount(message, err);

    EXPECT_EQ(execute(tpmStatus, {1}), (IpmiAnswer{0x00, {}}));
    const auto calls = callsFrom(0);
    EXPECT_EQ(membersOf(calls),
              (std::vector<std::string>{"GetAll", "Create", "StartUnit"}));
    EXPECT_EQ(argumentsOf(calls, "StartUnit"),
              std::vector<nlohmann::json>{hardPowerOff});
    EXPECT_EQ(journalCount(message, err), before + 1);
    // The expected ERROR text carries the injected error name and message.
    failures.push_back("sd_bus_call noreply: xyz.openbmc_project.Common."
                       "Error.InternalFailure: refused for the test");
    EXPECT_EQ(journalFieldValues(failure, err, "ERROR"), failures);
    // No entry exists because Create was refused, yet the chassis is off, since StartUnit still
    // follows.
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
    EXPECT_EQ(chassisPowerState(), chassisOff);
}

TEST_F(TpmStatusTest, ARefusedPowerOffLeavesTheHandlerAfterTheEntry)
{
    requireTpm("b", "true");
    // With StartUnit refused the request is answered 0xFF, the entry already made stays, the
    // chassis stays on and the daemon's standard error names the injected message.
    injectError("org.freedesktop.systemd1.Manager", "StartUnit",
                "org.freedesktop.systemd1.NoSuchUnit", "refused for the test",
                1);
    const auto logBefore = daemonLog();
    EXPECT_EQ(execute(tpmStatus, {3}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(
        eventLog(),
        (std::vector<EventLogEntry>{
            {"[BIOSMsg] TPM is hidden. Powering off the host.", "Warning"}}));
    EXPECT_EQ(chassisPowerState(), chassisOn);
    EXPECT_NE(daemonLog().substr(logBefore.size()).find("refused for the test"),
              std::string::npos);
    // The daemon goes on serving.
    EXPECT_EQ(execute(tpmStatus, {0}), (IpmiAnswer{0x00, {}}));
}

} // namespace
