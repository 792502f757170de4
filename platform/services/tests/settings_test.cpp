// The settings service: typed properties, Set with PropertiesChanged, the
// errors of a real service, the object manager at /.
#include "services_fixture.hpp"

namespace standin::testing
{
namespace
{

using SettingsTest = ServicesTest;

// The values and their types must match testSeed exactly. TPMEnable, for example, must come back
// as a bool, not as a string.
TEST_F(SettingsTest, GetAllAnswersTheSeededSettingsWithTheirTypes)
{
    EXPECT_EQ(getAll(service::settings, tpmPath, tpmInterface),
              (PropertyMap{{"TPMEnable", false}}));
    EXPECT_EQ(getAll(service::settings, intrusionPath, intrusionInterface),
              (PropertyMap{
                  {"Status", std::string("Normal")},
                  {"ClearRequest", false},
                  {"Action",
                   std::string(
                       "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore")},
              }));
    EXPECT_EQ(getAll(service::settings, wifiPath, wifiInterface),
              (PropertyMap{{"Key", std::string("secret-key")},
                           {"SSID", std::string("Lab")},
                           {"Security", std::string("WPA2")}}));
}

// Status is set twice to the same value, then ClearRequest is set once. Exactly two
// PropertiesChanged signals must follow, in the order of the calls that changed something.
TEST_F(SettingsTest, SetStoresTheValueAndAnnouncesOnlyChanges)
{
    auto set = [&](const std::string& property, const WireValue& value)
    {
        call(service::settings, intrusionPath, interface::properties, "Set",
             std::string(intrusionInterface), property, value);
    };
    set("Status", std::string("HardwareIntrusion"));
    set("Status", std::string("HardwareIntrusion"));
    set("ClearRequest", true);

    // Set is a blocking call, so the new value is already stored when Get runs.
    EXPECT_EQ(
        get(service::settings, intrusionPath, intrusionInterface, "Status"),
        WireValue{std::string("HardwareIntrusion")});
    auto changes = waitForSignals(intrusionPath, "PropertiesChanged", 2);
    ASSERT_EQ(changes.size(), 2u);
    // A PropertiesChanged body is the interface name, the changed properties and the invalidated
    // names; nothing is invalidated here.
    auto [first, firstChanged, firstInvalidated] =
        changes[0]
            .message
            .readAll<std::string, PropertyMap, std::vector<std::string>>();
    EXPECT_EQ(first, intrusionInterface);
    EXPECT_EQ(firstChanged,
              (PropertyMap{{"Status", std::string("HardwareIntrusion")}}));
    EXPECT_TRUE(firstInvalidated.empty());
    // The repeated value made no signal: the second is ClearRequest's.
    auto [second, secondChanged, secondInvalidated] =
        changes[1]
            .message
            .readAll<std::string, PropertyMap, std::vector<std::string>>();
    // Only ClearRequest appears, so each signal carries just the property that changed.
    EXPECT_EQ(secondChanged, (PropertyMap{{"ClearRequest", true}}));
}

TEST_F(SettingsTest, FaultyRequestsGetTheErrorsOfARealService)
{
    struct Case
    {
        std::string what;
        std::string path;
        std::string member;
        std::vector<std::string> names;
        std::string error;
    };
    // The three cases cover the levels a lookup can fail at: object, interface and property.
    const std::vector<Case> cases{
        {"unknown interface",
         tpmPath,
         "GetAll",
         {"xyz.openbmc_project.None"},
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"unknown property",
         tpmPath,
         "Get",
         {tpmInterface, "Missing"},
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"unknown object",
         "/xyz/openbmc_project/control/none",
         "GetAll",
         {tpmInterface},
         "org.freedesktop.DBus.Error.UnknownObject"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The message is built by hand because the number of arguments differs from case to case
        // at run time, which errorOf's fixed argument list cannot express.
        auto m = client.newMethodCall(service::settings, c.path,
                                      interface::properties, c.member);
        for (const auto& name : c.names)
        {
            m.append(name);
        }
        try
        {
            client.call(m);
            ADD_FAILURE() << "no error";
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), c.error);
        }
    }
    // A string sent for the bool TPMEnable is refused with InvalidArgs, and the check below shows
    // the stored value is unchanged.
    EXPECT_EQ(errorOf(service::settings, tpmPath, interface::properties, "Set",
                      std::string(tpmInterface), std::string("TPMEnable"),
                      WireValue{std::string("true")}),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(get(service::settings, tpmPath, tpmInterface, "TPMEnable"),
              WireValue{false});
}

TEST_F(SettingsTest, TheObjectManagerAtRootListsTheSettings)
{
    // GetManagedObjects at "/" returns every settings object. The .at lookups throw if an object
    // or interface is missing.
    auto objects = call(service::settings, "/", interface::objectManager,
                        "GetManagedObjects")
                       .read<ObjectMap>();
    EXPECT_EQ(objects.at(bus::ObjectPath{tpmPath}).at(tpmInterface),
              (PropertyMap{{"TPMEnable", false}}));
    EXPECT_EQ(
        objects.at(bus::ObjectPath{wifiPath}).at(wifiInterface).at("SSID"),
        WireValue{std::string("Lab")});
}

} // namespace
} // namespace standin::testing
