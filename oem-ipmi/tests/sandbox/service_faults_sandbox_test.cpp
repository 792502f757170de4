// Inside the sandbox: the handlers that call the inventory, logging and
// systemd services, with the service answering errors, answering only after
// the default call time-out, or stopped. Each request ends in its documented
// answer and journal message, and the IPMI daemon serves the next one.
#include "../spd_records.hpp"
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"
#include "support/command.hpp"
#include "support/private_bus.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace
{

using namespace oem_sandbox;
using testing_support::busctlJson;

constexpr auto mapperInterface = "xyz.openbmc_project.ObjectMapper";
constexpr auto inventoryInterface = "xyz.openbmc_project.Inventory.Manager";
constexpr auto loggingInterface = "xyz.openbmc_project.Logging.Create";
constexpr auto systemdInterface = "org.freedesktop.systemd1.Manager";

constexpr auto notifyFailure = "Error in inventory manager notify call";
constexpr auto createFailure = "Failed to create event log entry";
constexpr auto statusFailure = "Error in setting Intrusion Status";
constexpr int errPriority = 3;

const IpmiAnswer accepted{0x00, {}};
const IpmiAnswer unspecified{0xFF, {}};

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Bytes dimmRecord =
    concat({1, 0, 0}, oem_test::ddr4Record("M393A4K40BB1-CRC    "));
const Bytes pciRecord{0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12,
                      0xA2, 0x01, 0x03, 0x10, 0x00, 0x00, 0x00};
const Bytes cpuRecord{1, 0xC8, 0x00};
const Bytes hddRecord{0, 0, 8, '9', '6', '0', ' ', 'G', 'B', ' ', ' '};
const Bytes memtestWarning{1, 1, 1, 235, 2, 1, 0, 0, 0, 0};
// A failed CMOS checksum: one event-log entry.
const Bytes cmosFailure{0, 1};

void tpmPolicyOn()
{
    setSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable", "b", "true");
}

void intrusionPowersOff()
{
    setSetting(intrusionPath, intrusionInterface, "Action", "s",
               powerOffAction);
}

struct Fault
{
    const char* name;
    uint8_t cmd;
    Bytes request;
    std::function<void()> prepare;
    // The method that fails, and how many of its calls the request makes.
    const char* interface;
    const char* member;
    uint32_t calls;
    IpmiAnswer answer;
    // The handler's ERR message for each failed call, with the field that
    // names the error; none: the failure leaves the handler and the daemon
    // reports it.
    const char* journalMessage;
    const char* journalField;
};

const std::vector<Fault> faults{
    {"0x77 look-up", 0x77, dimmRecord, [] {}, mapperInterface, "GetObject", 1,
     unspecified, nullptr, nullptr},
    {"0x7B look-up", 0x7B, pciRecord, [] {}, mapperInterface, "GetObject", 1,
     unspecified, nullptr, nullptr},
    {"0x7C look-up", 0x7C, cpuRecord, [] {}, mapperInterface, "GetObject", 1,
     unspecified, nullptr, nullptr},
    {"0x7F look-up", 0x7F, hddRecord, [] {}, mapperInterface, "GetObject", 1,
     unspecified, nullptr, nullptr},
    {"0x77 Notify", 0x77, dimmRecord, [] {}, inventoryInterface, "Notify", 1,
     accepted, notifyFailure, "WHAT"},
    {"0x7C Notify", 0x7C, cpuRecord, [] {}, inventoryInterface, "Notify", 1,
     accepted, notifyFailure, "WHAT"},
    {"0x7F Notify", 0x7F, hddRecord, [] {}, inventoryInterface, "Notify", 1,
     accepted, notifyFailure, "WHAT"},
    {"0x78 Create", 0x78, memtestWarning, [] {}, loggingInterface, "Create", 1,
     accepted, createFailure, "ERROR"},
    {"0x7A Create", 0x7A, cmosFailure, [] {}, loggingInterface, "Create", 1,
     accepted, createFailure, "ERROR"},
    {"0x80 power-off",
     0x80,
     {1},
     tpmPolicyOn,
     systemdInterface,
     "StartUnit",
     1,
     unspecified,
     nullptr,
     nullptr},
    {"0x79 power-off",
     0x79,
     {1},
     intrusionPowersOff,
     systemdInterface,
     "StartUnit",
     1,
     unspecified,
     nullptr,
     nullptr},
    {"0x79 Status write",
     0x79,
     {1},
     intrusionPowersOff,
     propertiesInterface,
     "Set",
     1,
     unspecified,
     statusFailure,
     "ERROR"},
};

const Fault& faultNamed(const std::string& name)
{
    for (const auto& fault : faults)
    {
        if (fault.name == name)
        {
            return fault;
        }
    }
    throw std::invalid_argument("no fault " + name);
}

// The error texts of the fault's journal messages so far, oldest first.
std::vector<std::string> journalledErrors(const Fault& fault)
{
    if (!fault.journalMessage)
    {
        return {};
    }
    return journalFieldValues(fault.journalMessage, errPriority,
                              fault.journalField);
}

class ServiceFaultTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetServices(); }

    // Sends the request with the fault in place through `send` and checks
    // its answer, the handler's journal messages or the daemon's report
    // naming `failure`, and the host's power state `hostAfter`. Then the
    // same request, with the fault gone, is served.
    static void expectFaultHandled(
        const Fault& fault, const std::string& failure,
        const std::function<IpmiAnswer(uint8_t, const Bytes&)>& send,
        size_t failedCalls, const std::string& hostAfter = chassisOn)
    {
        const auto journalled = journalledErrors(fault);
        const auto logBefore = daemonLog();

        EXPECT_EQ(send(fault.cmd, fault.request), fault.answer);

        if (fault.journalMessage)
        {
            const auto errors = journalledErrors(fault);
            ASSERT_EQ(errors.size(), journalled.size() + failedCalls);
            for (size_t i = journalled.size(); i < errors.size(); ++i)
            {
                EXPECT_NE(errors[i].find(failure), std::string::npos)
                    << errors[i];
            }
        }
        else
        {
            EXPECT_NE(daemonLog().substr(logBefore.size()).find(failure),
                      std::string::npos)
                << daemonLog().substr(logBefore.size());
        }
        EXPECT_EQ(chassisPowerState(), hostAfter);

        resetServices();
        fault.prepare();
        EXPECT_EQ(execute(fault.cmd, fault.request), accepted);
    }
};

TEST_F(ServiceFaultTest, AServiceAnsweringAnErrorEndsInTheDocumentedAnswer)
{
    // ServiceUnknown is what the bus answers for a service that is gone.
    for (const char* error :
         {"org.freedesktop.DBus.Error.ServiceUnknown",
          "xyz.openbmc_project.Common.Error.InternalFailure"})
    {
        for (const auto& fault : faults)
        {
            SCOPED_TRACE(std::string(fault.name) + ", " + error);
            resetServices();
            fault.prepare();
            injectError(fault.interface, fault.member, error,
                        "refused for the test", fault.calls);
            expectFaultHandled(
                fault, error,
                [](uint8_t cmd, const Bytes& request)
                { return execute(cmd, request); },
                fault.calls);
        }
    }
}

TEST_F(ServiceFaultTest, AFailedStatusWriteLeavesTheHostOnWithoutAPowerOff)
{
    const auto& fault = faultNamed("0x79 Status write");
    fault.prepare();
    injectError(fault.interface, fault.member,
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "refused for the test", 1);
    const auto first = receivedCalls().size();
    EXPECT_EQ(execute(fault.cmd, fault.request), unspecified);
    const auto members = membersOf(callsFrom(first));
    EXPECT_EQ(std::count(members.begin(), members.end(), "StartUnit"), 0);
    EXPECT_EQ(chassisPowerState(), chassisOn);
}

// Each case waits out the IPMI daemon's default call time-out of 25 s: one
// per service. ipmitool waits for the answer as long as it takes.
TEST_F(ServiceFaultTest, AServicePastTheCallTimeOutEndsInTheDocumentedAnswer)
{
    // The late power-off job is still carried out once systemd takes it,
    // though the request has been answered as failed.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"0x7B look-up", chassisOn},
        {"0x7A Create", chassisOn},
        {"0x80 power-off", chassisOff}};
    for (const auto& [name, hostAfter] : cases)
    {
        const auto& fault = faultNamed(name);
        SCOPED_TRACE(name);
        resetServices();
        fault.prepare();
        injectDelay(fault.interface, fault.member, std::chrono::seconds(27), 1);
        expectFaultHandled(
            fault, "org.freedesktop.DBus.Error.Timeout",
            [](uint8_t cmd, const Bytes& request)
            { return ipmitoolRaw(cmd, request); },
            1, hostAfter);
    }
}

// Stops the stand-in services process, which owns every service the
// handlers call, and waits until the names are gone.
void stopServices()
{
    auto owned = [](const char* name)
    {
        return busctlJson({"call", "org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", "s", name})["data"][0]
            .get<bool>();
    };
    const pid_t pid =
        busctlJson({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                    "xyz.openbmc_project.Logging"})["data"][0];
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testing_support::waitUntil(
        [&]
        {
            return !owned("xyz.openbmc_project.Logging") &&
                   !owned("xyz.openbmc_project.ObjectMapper");
        }));
}

// In a sandbox of its own: the services do not come back.
TEST(ServicesStoppedTest, EachHandlerEndsInItsDocumentedAnswer)
{
    stopServices();
    for (const char* name : {"0x77 look-up", "0x7B look-up", "0x7C look-up",
                             "0x7F look-up", "0x78 Create", "0x7A Create"})
    {
        const auto& fault = faultNamed(name);
        SCOPED_TRACE(name);
        const auto journalled = journalledErrors(fault);
        const auto logBefore = daemonLog();
        EXPECT_EQ(execute(fault.cmd, fault.request), fault.answer);
        EXPECT_EQ(ipmitoolRaw(fault.cmd, fault.request), fault.answer);
        const std::string failure = "org.freedesktop.DBus.Error.ServiceUnknown";
        if (fault.journalMessage)
        {
            const auto errors = journalledErrors(fault);
            ASSERT_EQ(errors.size(), journalled.size() + 2 * fault.calls);
            EXPECT_NE(errors.back().find(failure), std::string::npos)
                << errors.back();
        }
        else
        {
            EXPECT_NE(daemonLog().substr(logBefore.size()).find(failure),
                      std::string::npos);
        }
    }
    // The daemon goes on serving commands that need no service.
    EXPECT_EQ(execute(0x81, {}), (IpmiAnswer{0xC1, {}}));
    EXPECT_EQ(ipmitoolRaw(0x7D, {0}).cc, 0x00);
}

} // namespace
