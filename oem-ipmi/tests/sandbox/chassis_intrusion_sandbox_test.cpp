// Inside the sandbox: commands 0x79 and 0x7E through the IPMI daemon against
// the stand-in settings object, logging service, systemd and chassis.
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"

#include <gtest/gtest.h>

namespace
{

using namespace oem_sandbox;

// Request byte 1 reports an intrusion; the tests below show that 0, 2 and 0xFF change nothing once
// the settings are read.
constexpr uint8_t setIntrusion = 0x79;
constexpr uint8_t getClearReqAction = 0x7E;
// Journal priorities in syslog numbering (3 ERR, 6 INFO), used to filter the journal entries the
// tests count.
constexpr int err = 3;
constexpr int info = 6;

// The full enumeration names that a typed "Status" accepts; the handler first writes the plain
// "HardwareIntrusion" or "Normal" and only then these.
const std::string typedIntrusion =
    "xyz.openbmc_project.Chassis.Intrusion.Status.HardwareIntrusion";
const std::string typedNormal =
    "xyz.openbmc_project.Chassis.Intrusion.Status.Normal";
// The bus error name that a typed settings service raises for a plain name; only this refusal
// leads to a second Set with the full name.
const std::string invalidEnumString =
    "xyz.openbmc_project.sdbusplus.Error.InvalidEnumString";

// INFO journal line counted to prove that a clear finished; a clear whose ClearRequest reset fails
// does not log it.
const std::string clearedMessage =
    "ipmiOEMBIOSGetChassisIntrusionClearReqAction: Set Intrusion Stat to "
    "Normal and reset Clear Request";

nlohmann::json setArguments(const std::string& property,
                            const nlohmann::json& value)
{
    const std::string type = value.is_boolean() ? "b" : "s";
    return nlohmann::json::array(
        {intrusionInterface, property, {{"type", type}, {"data", value}}});
}

class ChassisIntrusionTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetServices(); }

    // The action is written as text and ClearRequest as a boolean, the types the handlers read;
    // other types make the settings unreadable.
    static void configure(const std::string& action, bool clearRequest)
    {
        setSetting(intrusionPath, intrusionInterface, "Action", "s", action);
        setSetting(intrusionPath, intrusionInterface, "ClearRequest", "b",
                   clearRequest ? "true" : "false");
    }

    // The settings service as the BMC's own definitions make it: "Status"
    // takes only the enumeration's full names, and holds one.
    static void typeStatus()
    {
        injectEnumeration(intrusionInterface, "Status",
                          {typedIntrusion, typedNormal});
        setSetting(intrusionPath, intrusionInterface, "Status", "s",
                   typedNormal);
    }

    static nlohmann::json status()
    {
        return setting(intrusionPath, intrusionInterface, "Status");
    }
    static nlohmann::json clearRequest()
    {
        return setting(intrusionPath, intrusionInterface, "ClearRequest");
    }
};

TEST_F(ChassisIntrusionTest, TheRecordedStateThroughItsTransitions)
{
    // Both lambdas re-read the journal; the values taken before the first command are the baseline
    // that each expected append is added to.
    const auto statusSet = []
    { return journalFieldValues("Intrusion Status is set", info, "INTRSTAT"); };
    const auto clearSet = [] {
        return journalFieldValues("Intrusion Clear Req is set", info,
                                  "CLEARREQ");
    };
    auto statusValues = statusSet();
    auto clearValues = clearSet();

    // Normal, false --0x79--> HardwareIntrusion, false
    auto first = receivedCalls().size();
    // Settings read (GetAll), event entry (Create), then the Status write; no StartUnit, because
    // the action in force ignores the intrusion.
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0x00, {}}));
    auto calls = callsFrom(first);
    EXPECT_EQ(membersOf(calls),
              (std::vector<std::string>{"GetAll", "Create", "Set"}));
    EXPECT_EQ(argumentsOf(calls, "Set"),
              std::vector<nlohmann::json>{
                  setArguments("Status", "HardwareIntrusion")});
    EXPECT_EQ(status(), "HardwareIntrusion");
    EXPECT_EQ(clearRequest(), false);
    // Each successful Status write logs its value in the INTRSTAT field.
    statusValues.push_back("HardwareIntrusion");
    EXPECT_EQ(statusSet(), statusValues);

    // Somebody asks for a clear; a report meanwhile is dropped.
    writeSetting(intrusionPath, intrusionInterface, "ClearRequest", "b",
                 "true");
    // Calls are counted from here so that callsFrom sees only this command's calls.
    first = receivedCalls().size();
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0x00, {}}));
    // With a clear pending, the report is dropped after the read: no entry, no Set, so eventLog
    // still has only one entry.
    EXPECT_EQ(membersOf(callsFrom(first)), std::vector<std::string>{"GetAll"});
    EXPECT_EQ(status(), "HardwareIntrusion");
    EXPECT_EQ(clearRequest(), true);

    // HardwareIntrusion, true --0x7E--> Normal, false; Status first.
    first = receivedCalls().size();
    const auto clearedBefore = journalCount(clearedMessage, info);
    // The answer carries the values read before the clear: clear request 1 and action 0 (ignore);
    // the clear itself then runs.
    EXPECT_EQ(ipmitoolRaw(getClearReqAction, {}), (IpmiAnswer{0x00, {1, 0}}));
    calls = callsFrom(first);
    // Status is reset before ClearRequest, so a failed reset leaves the request pending with
    // Status already Normal.
    EXPECT_EQ(membersOf(calls),
              (std::vector<std::string>{"GetAll", "Set", "Set"}));
    EXPECT_EQ(
        argumentsOf(calls, "Set"),
        (std::vector<nlohmann::json>{setArguments("Status", "Normal"),
                                     setArguments("ClearRequest", false)}));
    EXPECT_EQ(status(), "Normal");
    EXPECT_EQ(clearRequest(), false);
    EXPECT_EQ(journalCount(clearedMessage, info), clearedBefore + 1);
    statusValues.push_back("Normal");
    EXPECT_EQ(statusSet(), statusValues);
    // CLEARREQ logs false as "0".
    clearValues.push_back("0");
    EXPECT_EQ(clearSet(), clearValues);

    // Normal, false --0x7E--> unchanged.
    first = receivedCalls().size();
    // Nothing pending, so no Set and no cleared message; the answer is clear request 0, action 0.
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0x00, {0, 0}}));
    EXPECT_EQ(membersOf(callsFrom(first)), std::vector<std::string>{"GetAll"});
    EXPECT_EQ(journalCount(clearedMessage, info), clearedBefore + 1);

    EXPECT_EQ(eventLog(), (std::vector<EventLogEntry>{
                              {"[BIOSMsg] Chassis Intrusion Detected. Ignored.",
                               "Warning"}}));
    // The ignore action never starts the power-off unit, so the host stays on.
    EXPECT_EQ(chassisPowerState(), chassisOn);
}

// On a settings service that types "Status", the refused plain name is
// written again as the enumeration's full name: the intrusion is recorded
// and the power-off action carried out, the clear later too.
TEST_F(ChassisIntrusionTest, ATypedStatusGetsTheFullNames)
{
    // The enumeration is typed before the action is configured; Status then holds typedNormal, not
    // the plain name.
    typeStatus();
    configure(powerOffAction, false);
    auto statusValues =
        journalFieldValues("Intrusion Status is set", info, "INTRSTAT");
    const auto errors =
        journalFieldValues("Error in setting Intrusion Status", err, "ERROR");

    auto first = receivedCalls().size();
    EXPECT_EQ(ipmitoolRaw(setIntrusion, {1}), (IpmiAnswer{0x00, {}}));
    auto calls = callsFrom(first);
    // The first Set with the plain name is refused with InvalidEnumString, the second with the
    // full name succeeds, and only then comes StartUnit.
    EXPECT_EQ(membersOf(calls),
              (std::vector<std::string>{"GetAll", "Create", "Set", "Set",
                                        "StartUnit"}));
    EXPECT_EQ(argumentsOf(calls, "Set"),
              (std::vector<nlohmann::json>{
                  setArguments("Status", "HardwareIntrusion"),
                  setArguments("Status", typedIntrusion)}));
    EXPECT_EQ(status(), typedIntrusion);
    EXPECT_EQ(chassisPowerState(), chassisOff);
    EXPECT_EQ(eventLog(),
              (std::vector<EventLogEntry>{
                  {"[BIOSMsg] Chassis Intrusion Detected. Powering Off the "
                   "host.",
                   "Warning"}}));

    writeSetting(intrusionPath, intrusionInterface, "ClearRequest", "b",
                 "true");
    const auto clearedBefore = journalCount(clearedMessage, info);
    first = receivedCalls().size();
    // Action byte 2 stands for power-off, as configured above.
    EXPECT_EQ(ipmitoolRaw(getClearReqAction, {}), (IpmiAnswer{0x00, {1, 2}}));
    // The clear takes the same path: the plain "Normal" is refused, the full name is set, and
    // ClearRequest is reset last.
    EXPECT_EQ(
        argumentsOf(callsFrom(first), "Set"),
        (std::vector<nlohmann::json>{setArguments("Status", "Normal"),
                                     setArguments("Status", typedNormal),
                                     setArguments("ClearRequest", false)}));
    EXPECT_EQ(status(), typedNormal);
    EXPECT_EQ(clearRequest(), false);
    EXPECT_EQ(journalCount(clearedMessage, info), clearedBefore + 1);

    // One message for each value set, with the value that the object holds;
    // the refusals that were mended are no errors.
    statusValues.insert(statusValues.end(), {typedIntrusion, typedNormal});
    // Only the accepted writes are logged, each with the full name that the object holds.
    EXPECT_EQ(journalFieldValues("Intrusion Status is set", info, "INTRSTAT"),
              statusValues);
    EXPECT_EQ(
        journalFieldValues("Error in setting Intrusion Status", err, "ERROR"),
        errors);
}

// Any other refusal of the plain name is answered as before, with no second
// Set; a refusal of the full name too. Then the host stays on.
TEST_F(ChassisIntrusionTest, ATypedStatusThatCannotBeSetStopsThePowerOff)
{
    struct Case
    {
        const char* name;
        // A reference is stored; both strings it may name outlive the cases vector.
        const std::string& refusal;
        uint32_t refusals;
        std::vector<nlohmann::json> sets;
    };
    const std::string internalFailure =
        "xyz.openbmc_project.Common.Error.InternalFailure";
    // The first case refuses once with another error, so there is no retry; the second refuses the
    // plain and the full name, so both Sets are seen.
    const std::vector<Case> cases{
        {"another error",
         internalFailure,
         1,
         {setArguments("Status", "HardwareIntrusion")}},
        {"the full name refused too",
         invalidEnumString,
         2,
         {setArguments("Status", "HardwareIntrusion"),
          setArguments("Status", typedIntrusion)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        resetServices();
        typeStatus();
        configure(powerOffAction, false);
        injectPropertyError("Set", intrusionInterface, "Status", c.refusal,
                            "refused for the test", c.refusals);
        auto errors = journalFieldValues("Error in setting Intrusion Status",
                                         err, "ERROR");

        // Either way the report fails with 0xFF before any power-off.
        EXPECT_EQ(ipmitoolRaw(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));
        EXPECT_EQ(argumentsOf(callsFrom(0), "Set"), c.sets);
        EXPECT_EQ(argumentsOf(callsFrom(0), "StartUnit").size(), 0u);
        // The logged error has the form "<call>: <error name>: <message>"; even with two refusals
        // only one error is logged.
        errors.push_back("sd_bus_call noreply: " + c.refusal +
                         ": refused for the test");
        EXPECT_EQ(journalFieldValues("Error in setting Intrusion Status", err,
                                     "ERROR"),
                  errors);
        // Status keeps the full name that typeStatus wrote.
        EXPECT_EQ(status(), typedNormal);
        EXPECT_EQ(chassisPowerState(), chassisOn);
    }
}

TEST_F(ChassisIntrusionTest, EachActionHasItsEntryAndOnlyPowerOffCutsPower)
{
    struct Case
    {
        const char* action;
        std::string event;
        std::vector<std::string> members;
        const char* powerState;
    };
    // All three actions write Status and log an entry; only power-off adds StartUnit and turns the
    // chassis off.
    const std::vector<Case> cases{
        {ignoreAction,
         "[BIOSMsg] Chassis Intrusion Detected. Ignored.",
         {"GetAll", "Create", "Set"},
         chassisOn},
        {preventBootAction,
         "[BIOSMsg] Chassis Intrusion Detected. Preventing Boot to host.",
         {"GetAll", "Create", "Set"},
         chassisOn},
        {powerOffAction,
         "[BIOSMsg] Chassis Intrusion Detected. Powering Off the host.",
         {"GetAll", "Create", "Set", "StartUnit"},
         chassisOff},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        resetServices();
        // ClearRequest false, so the report is acted on rather than dropped.
        configure(c.action, false);
        // Bytes after the first do not matter.
        EXPECT_EQ(execute(setIntrusion, {1, 0x55, 0xAA}),
                  (IpmiAnswer{0x00, {}}));
        EXPECT_EQ(membersOf(callsFrom(0)), c.members);
        EXPECT_EQ(eventLog(),
                  (std::vector<EventLogEntry>{{c.event, "Warning"}}));
        EXPECT_EQ(status(), "HardwareIntrusion");
        EXPECT_EQ(chassisPowerState(), c.powerState);
    }
}

TEST_F(ChassisIntrusionTest, OtherStatesChangeNothingAfterTheRead)
{
    configure(powerOffAction, false);
    // Any first byte other than 1 stops the handler after the read; {0xFF, 1, 1} shows that later
    // bytes of 1 do not count.
    for (const Bytes& request : {Bytes{0}, Bytes{2}, Bytes{0xFF, 1, 1}})
    {
        const auto first = receivedCalls().size();
        EXPECT_EQ(execute(setIntrusion, request), (IpmiAnswer{0x00, {}}));
        EXPECT_EQ(membersOf(callsFrom(first)),
                  std::vector<std::string>{"GetAll"});
    }
    EXPECT_EQ(status(), "Normal");
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
    EXPECT_EQ(chassisPowerState(), chassisOn);

    // The same requests with the read failing.
    for (const Bytes& request : {Bytes{0}, Bytes{2}})
    {
        // The error is injected once per request, so only that request's GetAll fails; a failed
        // read answers 0xFF even when the state byte would have changed nothing.
        injectError(propertiesInterface, "GetAll",
                    "xyz.openbmc_project.Common.Error.InternalFailure",
                    "refused for the test", 1);
        EXPECT_EQ(execute(setIntrusion, request), (IpmiAnswer{0xFF, {}}));
    }
}

TEST_F(ChassisIntrusionTest, AnEmptyReportIsRefusedBeforeTheRead)
{
    const std::string message =
        "ipmiOEMBIOSSetChassisIntrusionStatus: Parameter out of range";
    const auto before = journalCount(message, err);
    // The length check comes before any bus call; 0xC9 matches the "Parameter out of range"
    // message.
    EXPECT_EQ(execute(setIntrusion, {}), (IpmiAnswer{0xC9, {}}));
    EXPECT_EQ(journalCount(message, err), before + 1);
    EXPECT_EQ(argumentsOf(callsFrom(0), "GetAll").size(), 0u);
}

TEST_F(ChassisIntrusionTest, NoPowerOffWhenTheStatusCannotBeSet)
{
    configure(powerOffAction, false);
    // One refused Set; the event entry has already been created by then.
    injectError(propertiesInterface, "Set",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    const auto errors =
        journalFieldValues("Error in setting Intrusion Status", err, "ERROR");
    const auto first = receivedCalls().size();
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));
    // No StartUnit follows the failed Set, so the power-off is never started.
    EXPECT_EQ(membersOf(callsFrom(first)),
              (std::vector<std::string>{"GetAll", "Create", "Set"}));
    auto expectedErrors = errors;
    expectedErrors.push_back("sd_bus_call noreply: xyz.openbmc_project.Common."
                             "Error.InternalFailure: refused for the test");
    EXPECT_EQ(
        journalFieldValues("Error in setting Intrusion Status", err, "ERROR"),
        expectedErrors);
    // The entry stays; the host stays on.
    EXPECT_EQ(eventLog(),
              (std::vector<EventLogEntry>{
                  {"[BIOSMsg] Chassis Intrusion Detected. Powering Off the "
                   "host.",
                   "Warning"}}));
    // The refused write leaves Status as it was.
    EXPECT_EQ(status(), "Normal");
    EXPECT_EQ(chassisPowerState(), chassisOn);
}

TEST_F(ChassisIntrusionTest, TheAnswerIsTheClearRequestAndTheAction)
{
    configure(preventBootAction, true);
    // The answer is the clear request byte then the action byte: prevent boot is 1.
    EXPECT_EQ(ipmitoolRaw(getClearReqAction, {}), (IpmiAnswer{0x00, {1, 1}}));

    configure(powerOffAction, false);
    // Empty, one-byte and 255-byte requests all get the same answer, so the request content is not
    // looked at.
    for (const Bytes& request : {Bytes{}, Bytes{1}, Bytes(255, 0x7E)})
    {
        SCOPED_TRACE(std::to_string(request.size()) + " bytes");
        EXPECT_EQ(execute(getClearReqAction, request),
                  (IpmiAnswer{0x00, {0, 2}}));
    }
    // Asking for the action never powers the host off.
    EXPECT_EQ(argumentsOf(callsFrom(0), "StartUnit").size(), 0u);
    EXPECT_EQ(chassisPowerState(), chassisOn);
}

TEST_F(ChassisIntrusionTest, AClearThatFailsStaysPending)
{
    // A pending clear with Status already HardwareIntrusion, so a clear is due.
    configure(ignoreAction, true);
    setSetting(intrusionPath, intrusionInterface, "Status", "s",
               "HardwareIntrusion");
    injectError(propertiesInterface, "Set",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    // The Status Set is refused, so nothing is changed and the request stays pending.
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(status(), "HardwareIntrusion");
    EXPECT_EQ(clearRequest(), true);

    // The error was injected for one call only, so the retry clears in full.
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0x00, {1, 0}}));
    EXPECT_EQ(status(), "Normal");
    EXPECT_EQ(clearRequest(), false);
}

// "Status" is back to "Normal" but the reset of "ClearRequest" is refused:
// 0xFF, and the clear is carried out again at the next request.
TEST_F(ChassisIntrusionTest, AClearRequestThatCannotBeResetStaysPending)
{
    // Prevent boot (1) with a clear pending, so the later answer reads {1, 1}.
    configure(preventBootAction, true);
    setSetting(intrusionPath, intrusionInterface, "Status", "s",
               "HardwareIntrusion");
    // Only the Set on ClearRequest is refused; the Status Set before it succeeds.
    injectPropertyError("Set", intrusionInterface, "ClearRequest",
                        "xyz.openbmc_project.Common.Error.InternalFailure",
                        "refused for the test", 1);
    const std::string failure = "Error in setting Intrusion Clear Req";
    auto failures = journalFieldValues(failure, err, "ERROR");
    const auto clearedBefore = journalCount(clearedMessage, info);
    const auto first = receivedCalls().size();

    // Both Sets are attempted; the failure of the second answers 0xFF and logs no cleared message.
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(
        argumentsOf(callsFrom(first), "Set"),
        (std::vector<nlohmann::json>{setArguments("Status", "Normal"),
                                     setArguments("ClearRequest", false)}));
    failures.push_back("sd_bus_call noreply: xyz.openbmc_project.Common."
                       "Error.InternalFailure: refused for the test");
    EXPECT_EQ(journalFieldValues(failure, err, "ERROR"), failures);
    EXPECT_EQ(journalCount(clearedMessage, info), clearedBefore);
    EXPECT_EQ(status(), "Normal");
    EXPECT_EQ(clearRequest(), true);

    // ClearRequest is still true, so the next request redoes the clear, now in full.
    EXPECT_EQ(ipmitoolRaw(getClearReqAction, {}), (IpmiAnswer{0x00, {1, 1}}));
    EXPECT_EQ(clearRequest(), false);
    EXPECT_EQ(journalCount(clearedMessage, info), clearedBefore + 1);
}

// The intrusion is acted on in full although its entry cannot be made.
TEST_F(ChassisIntrusionTest, AnEntryThatCannotBeMadeStopsNothing)
{
    configure(powerOffAction, false);
    // The entry creation is refused once; the handler logs it and goes on.
    injectError("xyz.openbmc_project.Logging.Create", "Create",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    const std::string failure = "Failed to create event log entry";
    auto failures = journalFieldValues(failure, err, "ERROR");

    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0x00, {}}));
    // The Status Set and the power-off still follow the failed Create.
    EXPECT_EQ(
        membersOf(callsFrom(0)),
        (std::vector<std::string>{"GetAll", "Create", "Set", "StartUnit"}));
    failures.push_back("sd_bus_call noreply: xyz.openbmc_project.Common."
                       "Error.InternalFailure: refused for the test");
    EXPECT_EQ(journalFieldValues(failure, err, "ERROR"), failures);
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
    EXPECT_EQ(status(), "HardwareIntrusion");
    EXPECT_EQ(chassisPowerState(), chassisOff);
}

TEST_F(ChassisIntrusionTest, SettingsOfTheWrongTypeAreUnreadable)
{
    const std::string unreadable = "Error while reading Intrusion properties";
    const auto before = journalCount(unreadable, err);
    // Action as a boolean cannot be read as text, so both commands fail at the read.
    setSetting(intrusionPath, intrusionInterface, "Action", "b", "true");
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));

    resetServices();
    // ClearRequest as text cannot be read as a boolean.
    setSetting(intrusionPath, intrusionInterface, "ClearRequest", "s", "true");
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));

    resetServices();
    // A missing property makes the settings unreadable as well.
    removeSetting(intrusionPath, intrusionInterface, "ClearRequest");
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));

    // One message for each of the four failed commands above; none reached a Set or an event
    // entry.
    EXPECT_EQ(journalCount(unreadable, err), before + 4);
    EXPECT_EQ(argumentsOf(callsFrom(0), "Set").size(), 0u);
    EXPECT_EQ(eventLog(), std::vector<EventLogEntry>{});
}

TEST_F(ChassisIntrusionTest, AnErrorReplyIsAnsweredOnBothCommands)
{
    const std::string message = "GetAll method call error at Intrusion Status";
    const auto before = journalCount(message, err);
    // Two injected failures, one for each command's GetAll.
    injectError(propertiesInterface, "GetAll",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 2);
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(journalCount(message, err), before + 2);
}

TEST_F(ChassisIntrusionTest, AnUnknownActionLeavesTheHandler)
{
    // An action text outside the known ones makes both handlers throw.
    configure("xyz.openbmc_project.Chassis.Intrusion.Action.Shutdown", true);
    const auto errorsBefore = daemonErrorCount();
    EXPECT_EQ(execute(setIntrusion, {1}), (IpmiAnswer{0xFF, {}}));
    EXPECT_EQ(ipmitoolRaw(getClearReqAction, {}), (IpmiAnswer{0xFF, {}}));
    // The IPMI daemon reported both exceptions, and serves on.
    EXPECT_EQ(daemonErrorCount(), errorsBefore + 2);
    EXPECT_NE(daemonLog().find("Action.Shutdown"), std::string::npos);
    EXPECT_EQ(argumentsOf(callsFrom(0), "Set").size(), 0u);
    // Once a known action is set, the handler serves normally again: no clear pending, action 0.
    configure(ignoreAction, false);
    EXPECT_EQ(execute(getClearReqAction, {}), (IpmiAnswer{0x00, {0, 0}}));
}

} // namespace
