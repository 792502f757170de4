// Runs inside the sandbox: the stand-in IPMI daemon under 20,000 mixed OEM
// requests (D-Bus execute and the ipmitool socket, valid records and random
// content) and the Wi-Fi manager under 1,000 property reads. Every request
// is answered with a code of its class, and neither process keeps more
// descriptors, threads or memory afterwards.
#include "dummy_socket_client.hpp"
#include "sandbox_clients.hpp"
#include "settings_clients.hpp"
#include "spd_records.hpp"
#include "support/ipmi_clients.hpp"
#include "support/private_bus.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <variant>

namespace
{

using namespace oem_sandbox;
using testing_support::openDescriptors;
using testing_support::runsUnderAddressSanitizer;
using testing_support::statusField;

struct Command
{
    uint8_t cmd;
    Bytes valid;
    uint8_t validCode;
    // Every code that a request of any content may get.
    std::set<uint8_t> codes;
};

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The twelve handlers and the catch-all of the OEM network function.
const std::vector<Command> commands{
    {0x76, {0x00}, 0x00, {0x00, 0xC9}},
    {0x77,
     concat({1, 0, 0}, oem_test::ddr4Record("M393A4K40BB1-CRC    ")),
     0x00,
     {0x00, 0xC9}},
    {0x78, {1, 1, 1, 235, 2, 1, 0, 0, 0, 0}, 0x00, {0x00, 0xC7, 0xC9}},
    {0x79, {1}, 0x00, {0x00, 0xC9}},
    {0x7A, {0, 1, 5, 7}, 0x00, {0x00, 0xC9}},
    {0x7B,
     {0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12, 0xA2, 0x01, 0x03, 0x10, 0x00,
      0x00, 0x00},
     0x00,
     {0x00, 0xC9}},
    {0x7C, {1, 0xC8, 0x00}, 0x00, {0x00, 0xC9}},
    {0x7D, {0}, 0x00, {0x00, 0xC7, 0xC9}},
    {0x7E, {}, 0x00, {0x00}},
    {0x7F,
     {0, 0, 8, '9', '6', '0', ' ', 'G', 'B', ' ', ' '},
     0x00,
     {0x00, 0xC9}},
    {0x80, {0}, 0x00, {0x00, 0xC7, 0xC9}},
    {0xA0, {}, 0x00, {0x00}},
    {0x81, {}, 0xC1, {0xC1}},
};

struct ProcessFigures
{
    size_t descriptors;
    size_t residentKiB;
    size_t threads;
};

ProcessFigures figuresOf(pid_t pid)
{
    return {openDescriptors(pid), statusField(pid, "VmRSS"),
            statusField(pid, "Threads")};
}

void report(const std::string& process, const ProcessFigures& before,
            const ProcessFigures& after)
{
    std::cout << process << ": descriptors " << before.descriptors << " -> "
              << after.descriptors << ", VmRSS " << before.residentKiB << " -> "
              << after.residentKiB << " KiB, threads " << before.threads
              << " -> " << after.threads << std::endl;
}

// Memory that the heap may keep after a warm-up without any leak; 20,000
// requests leaking 50 bytes each would pass it.
constexpr size_t residentSlackKiB = 1024;

void expectNoGrowth(pid_t pid, const ProcessFigures& before,
                    const ProcessFigures& after)
{
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    if (!runsUnderAddressSanitizer(pid))
    {
        EXPECT_LE(after.residentKiB, before.residentKiB + residentSlackKiB);
    }
}

// One request of the mix, with the codes its answer may have.
struct Planned
{
    uint8_t cmd;
    Bytes data;
    std::set<uint8_t> codes;
};

// Every command in turn, with its valid record or with 0 to 48 random
// bytes, each kind through both entry points.
std::vector<Planned> mix(size_t count, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, 48);
    std::vector<Planned> planned;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& command = commands[i % commands.size()];
        // Over every two rounds each command goes through both entry points
        // (see drive()), then alternately with random content.
        if ((i / (2 * commands.size())) % 2 == 0)
        {
            planned.push_back(
                {command.cmd, command.valid, {command.validCode}});
            continue;
        }
        Bytes data(length(random));
        for (auto& value : data)
        {
            value = static_cast<uint8_t>(byte(random));
        }
        planned.push_back({command.cmd, std::move(data), command.codes});
    }
    return planned;
}

// Sends `requests` alternately through D-Bus execute (in this process) and
// the ipmitool socket, a new socket session every 500 requests, and checks
// each answer. Returns how many were answered.
size_t drive(const std::vector<Planned>& requests)
{
    auto bus = bus::Bus::openSystem();
    size_t answered = 0;
    std::optional<dummy_socket::DummySocketClient> session;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto& request = requests[i];
        SCOPED_TRACE("request " + std::to_string(i) + ", command " +
                     std::to_string(request.cmd));
        uint8_t cc = 0;
        if (i % 2 == 0)
        {
            const auto reply = testing_support::ipmiExecute(
                bus, oemNetFn, 0, request.cmd, request.data);
            EXPECT_EQ(reply.cmd, request.cmd);
            cc = reply.cc;
        }
        else
        {
            if (!session || i % 500 == 1)
            {
                if (session)
                {
                    session->sayBye();
                }
                session.emplace();
            }
            const auto response =
                session->exchange({oemNetFn, 0, request.cmd, 0, request.data});
            EXPECT_EQ(response.cmd, request.cmd);
            cc = response.completionCode;
        }
        EXPECT_TRUE(request.codes.contains(cc)) << "code " << int(cc);
        ++answered;
    }
    if (session)
    {
        session->sayBye();
    }
    return answered;
}

class LoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resetServices();
        // No report may power the host off: the TPM policy is off and an
        // intrusion is only logged.
        setSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable", "b",
                   "false");
        setSetting(intrusionPath, intrusionInterface, "Action", "s",
                   ignoreAction);
    }
};

TEST_F(LoadTest, TheIpmiDaemonAnswersEveryRequestAndKeepsNothing)
{
    std::mt19937 random(2000);
    const pid_t pid = dummy_socket::daemonPid();
    ASSERT_EQ(drive(mix(2'000, random)), 2'000u);
    const auto before = figuresOf(pid);

    ASSERT_EQ(drive(mix(20'000, random)), 20'000u);
    // A few through the real clients too.
    for (const auto& command : commands)
    {
        SCOPED_TRACE("command " + std::to_string(command.cmd));
        EXPECT_EQ(execute(command.cmd, command.valid).cc, command.validCode);
        EXPECT_EQ(ipmitoolRaw(command.cmd, command.valid).cc,
                  command.validCode);
    }

    const auto after = figuresOf(pid);
    report("IPMI daemon", before, after);
    expectNoGrowth(pid, before, after);
    EXPECT_EQ(chassisPowerState(), chassisOn);
}

constexpr auto wifiService = "xyz.openbmc_project.KelvoBmcWifi.Manager";
constexpr auto wifiPath = "/xyz/openbmc_project/kelvobmcwifimanager";
constexpr auto wifiInterface = "xyz.openbmc_project.Network.WifiManager";

pid_t ownerPid(bus::Bus& bus, const std::string& name)
{
    auto call =
        bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call.append(name);
    auto reply = bus.call(call);
    return static_cast<pid_t>(reply.read<uint32_t>());
}

// Reads Status, SSID and AutoConnect in turn; returns how many reads were
// answered with a value of the property's type.
size_t readWifiProperties(bus::Bus& bus, size_t count)
{
    const std::vector<std::pair<std::string, bool>> properties{
        {"Status", true}, {"SSID", false}, {"AutoConnect", true}};
    size_t answered = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& [property, isFlag] = properties[i % properties.size()];
        auto call = bus.newMethodCall(wifiService, wifiPath,
                                      "org.freedesktop.DBus.Properties", "Get");
        call.append(std::string(wifiInterface), property);
        auto reply = bus.call(call);
        const auto value = reply.read<std::variant<bool, std::string>>();
        EXPECT_EQ(std::holds_alternative<bool>(value), isFlag) << property;
        ++answered;
    }
    return answered;
}

TEST(WifiLoadTest, TheWifiManagerAnswersEveryReadAndKeepsNothing)
{
    auto bus = bus::Bus::openSystem();
    const pid_t pid = ownerPid(bus, wifiService);
    ASSERT_EQ(readWifiProperties(bus, 100), 100u);
    const auto before = figuresOf(pid);

    ASSERT_EQ(readWifiProperties(bus, 1'000), 1'000u);

    const auto after = figuresOf(pid);
    report("Wi-Fi manager", before, after);
    expectNoGrowth(pid, before, after);
}

} // namespace
