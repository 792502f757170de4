// Inside the sandbox: the provider as the IPMI daemon loaded it
// (registration, catch-all, privileges) and the host power-off routine
// against the stand-in systemd.
#include "bus/bus.hpp"
#include "frame/dbus.hpp"
#include "frame/host_power.hpp"
#include "sandbox_clients.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

using namespace oem_sandbox;

// The completion code the daemon gives when a session's privilege is below a command's level.
constexpr uint8_t accessDenied = 0xD4;

TEST(ProviderLoadTest, RegistersOnceAtLoad)
{
    // Exactly one INFO registration line: the provider registers at load, not once per command.
    EXPECT_EQ(journalCount("Registering OEM commands", 6), 1u);
}

TEST(CatchAllTest, CommandsWithoutAHandlerAreInvalid)
{
    const IpmiAnswer invalid{0xC1, {}};
    // Commands with no handler answer 0xC1 whatever the request length, through execute and
    // through ipmitool alike.
    for (uint8_t cmd : {0x00, 0x75, 0x81, 0xA1, 0xFE, 0xFF})
    {
        for (const Bytes& data : {Bytes{}, Bytes{0x00}, Bytes(40, 0xAB)})
        {
            EXPECT_EQ(execute(cmd, data), invalid)
                << "command " << int(cmd) << ", " << data.size() << " bytes";
        }
    }
    EXPECT_EQ(ipmitoolRaw(0x81, {}), invalid);
    EXPECT_EQ(ipmitoolRaw(0xFF, {0x01, 0x02}), invalid);
}

// The lowest session privilege of every OEM command (1 Callback, 2 User,
// 3 Operator, 4 Administrator).
struct CommandPrivilegeRow
{
    uint8_t command;
    int privilege;
};

// 0xFF is open to User sessions; every other command listed needs Administrator.
constexpr CommandPrivilegeRow commandPrivileges[] = {
    {0xFF, 2}, {0x76, 2}, {0x77, 4}, {0x78, 4}, {0x79, 4}, {0x7E, 4}, {0x7C, 4},
    {0x7A, 4}, {0x7D, 4}, {0xA0, 4}, {0x7B, 4}, {0x7F, 4}, {0x80, 4},
};

TEST(PrivilegeTest, SessionsReachOnlyTheCommandsOfTheirLevel)
{
    // A command that only the catch-all serves is open to User sessions too.
    EXPECT_EQ(execute(0x81, {}, userPrivilege), (IpmiAnswer{0xC1, {}}));
    for (const auto& row : commandPrivileges)
    {
        // Without a level the request comes from the system interface; its answer is the baseline
        // that every allowed session level must match.
        const auto asSystem = execute(row.command, {});
        EXPECT_NE(asSystem.cc, accessDenied);
        for (int level = 1; level <= 4; ++level)
        {
            SCOPED_TRACE("command " + std::to_string(row.command) +
                         ", session level " + std::to_string(level));
            const auto answer = execute(row.command, {}, level);
            // At or above the required level the answer equals the baseline; below it, 0xD4 with
            // no data.
            if (level >= row.privilege)
            {
                EXPECT_EQ(answer, asSystem);
            }
            else
            {
                EXPECT_EQ(answer, (IpmiAnswer{accessDenied, {}}));
            }
        }
    }
}

class HostPowerOffTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resetServices();
        // hostForcePowerOff uses the global ipmi::dbus, so it is opened on the system bus here;
        // TearDown replaces it with an empty Bus so no later test shares the connection.
        ipmi::dbus = bus::Bus::openSystem();
    }
    void TearDown() override { ipmi::dbus = bus::Bus{}; }

    static std::vector<ReceivedCall> startUnitCalls()
    {
        std::vector<ReceivedCall> calls;
        for (auto& call : receivedCalls())
        {
            if (call.member == "StartUnit")
            {
                calls.push_back(call);
            }
        }
        return calls;
    }

    static std::string chassisPowerState()
    {
        auto call =
            ipmi::dbus.newMethodCall("xyz.openbmc_project.State.Chassis",
                                     "/xyz/openbmc_project/state/chassis0",
                                     "org.freedesktop.DBus.Properties", "Get");
        call.append(std::string("xyz.openbmc_project.State.Chassis"),
                    std::string("CurrentPowerState"));
        auto reply = ipmi::dbus.call(call);
        return std::get<std::string>(
            reply.read<std::variant<std::monostate, std::string>>());
    }
};

TEST_F(HostPowerOffTest, StartsTheHardPowerOffTarget)
{
    ipmi::hostForcePowerOff();

    const auto calls = startUnitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/org/freedesktop/systemd1");
    EXPECT_EQ(calls[0].interface, "org.freedesktop.systemd1.Manager");
    EXPECT_EQ(calls[0].signature, "ss");
    EXPECT_EQ(nlohmann::json::parse(calls[0].argumentsJson),
              nlohmann::json::array(
                  {"obmc-chassis-hard-poweroff@0.target", "replace"}));
    EXPECT_EQ(chassisPowerState(),
              "xyz.openbmc_project.State.Chassis.PowerState.Off");
}

TEST_F(HostPowerOffTest, ARefusalRaisesTheBusError)
{
    // The refusal is injected once; hostForcePowerOff must raise it as bus::Error with the call,
    // error name and message.
    injectError("org.freedesktop.systemd1.Manager", "StartUnit",
                "org.freedesktop.systemd1.NoSuchUnit", "refused for the test",
                1);
    try
    {
        ipmi::hostForcePowerOff();
        FAIL() << "no error raised";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_call noreply");
        EXPECT_EQ(e.name(), "org.freedesktop.systemd1.NoSuchUnit");
        EXPECT_EQ(e.message(), "refused for the test");
    }
    // One attempt only, with no retry, and the chassis stays on.
    EXPECT_EQ(startUnitCalls().size(), 1u);
    EXPECT_EQ(chassisPowerState(),
              "xyz.openbmc_project.State.Chassis.PowerState.On");
}

} // namespace
