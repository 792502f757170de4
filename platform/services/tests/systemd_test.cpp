// systemd's manager: jobs for known units, NoSuchUnit for others, and the
// hard power-off target turning the chassis off.
#include "services_fixture.hpp"

namespace standin::testing
{
namespace
{

using SystemdTest = ServicesTest;

// Job paths are numbered from 1 in the order units are started. Only the hard power-off target
// changes the chassis, and it does so with one PropertiesChanged signal.
TEST_F(SystemdTest, StartUnitAnswersJobsAndTheHardPowerOffTurnsTheChassisOff)
{
    auto start = [&](const std::string& unit)
    {
        return call(service::systemd, path::systemd, interface::systemdManager,
                    "StartUnit", unit, std::string("replace"))
            .read<bus::ObjectPath>()
            .str;
    };
    auto powerState = [&]
    {
        return get(service::chassis, path::chassis, interface::chassis,
                   chassisPowerState);
    };
    EXPECT_EQ(powerState(), WireValue{std::string(chassisPowerOn)});
    EXPECT_EQ(start(hostStartTarget), "/org/freedesktop/systemd1/job/1");
    // Starting the host target gives a job but leaves the power state as it was.
    EXPECT_EQ(powerState(), WireValue{std::string(chassisPowerOn)});

    EXPECT_EQ(start(hardPowerOffTarget), "/org/freedesktop/systemd1/job/2");
    EXPECT_EQ(powerState(),
              WireValue{std::string(
                  "xyz.openbmc_project.State.Chassis.PowerState.Off")});
    // Exactly one signal is expected: the host start produced none, and SetUp cleared the start-up
    // signals.
    auto changes = waitForSignals(path::chassis, "PropertiesChanged", 1);
    ASSERT_EQ(changes.size(), 1u);
    auto [interface, changed, invalidated] =
        changes[0]
            .message
            .readAll<std::string, PropertyMap, std::vector<std::string>>();
    EXPECT_EQ(interface, interface::chassis);
    EXPECT_EQ(changed,
              (PropertyMap{{chassisPowerState, std::string(chassisPowerOff)}}));
}

// Errors are checked in turn: an unknown unit gets NoSuchUnit, while a bad mode, a missing mode
// and a non-string mode all get InvalidArgs.
TEST_F(SystemdTest, UnknownUnitsModesAndArgumentsAreRefused)
{
    auto start = [&](const auto&... args)
    {
        return errorOf(service::systemd, path::systemd,
                       interface::systemdManager, "StartUnit", args...);
    };
    EXPECT_EQ(start(std::string("nonexistent.target"), std::string("replace")),
              "org.freedesktop.systemd1.NoSuchUnit");
    EXPECT_EQ(start(std::string(hardPowerOffTarget), std::string("sometimes")),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(start(std::string(hardPowerOffTarget)),
              "org.freedesktop.DBus.Error.InvalidArgs");
    // The mode is a uint32 here, so the argument signature is wrong even though the count is
    // right.
    EXPECT_EQ(start(std::string(hardPowerOffTarget), uint32_t{1}),
              "org.freedesktop.DBus.Error.InvalidArgs");
    // None of them touched the chassis.
    EXPECT_EQ(get(service::chassis, path::chassis, interface::chassis,
                  chassisPowerState),
              WireValue{std::string(chassisPowerOn)});
}

TEST_F(SystemdTest, ChassisPowerStateIsWritable)
{
    // The power state can also be changed with a direct Properties.Set, without going through a
    // systemd job.
    call(service::chassis, path::chassis, interface::properties, "Set",
         std::string(interface::chassis), std::string(chassisPowerState),
         WireValue{std::string(chassisPowerOff)});
    EXPECT_EQ(get(service::chassis, path::chassis, interface::chassis,
                  chassisPowerState),
              WireValue{std::string(chassisPowerOff)});
}

} // namespace
} // namespace standin::testing
