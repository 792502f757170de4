// The inventory manager: Notify creates, updates and retypes objects with
// the signals of a real one, and refuses malformed calls whole.
#include "services_fixture.hpp"

namespace standin::testing
{
namespace
{

// This path is relative to the inventory root; Notify serves the object at dimmPath.
constexpr auto dimmRelative = "/system/chassis/motherboard/dimm0";
constexpr auto dimmPath =
    "/xyz/openbmc_project/inventory/system/chassis/motherboard/dimm0";
constexpr auto itemInterface = "xyz.openbmc_project.Inventory.Item";
constexpr auto assetInterface = "xyz.openbmc_project.Inventory.Decorator.Asset";

using InventoryTest = ServicesTest;

// Wraps a set of interfaces into a Notify argument for the single DIMM object.
ObjectMap dimm(const InterfaceMap& interfaces)
{
    return {{bus::ObjectPath{dimmRelative}, interfaces}};
}

using AddedBody = std::tuple<bus::ObjectPath, InterfaceMap>;

// A first Notify of an object creates it and sends InterfacesAdded with the absolute path and
// every interface with its properties.
TEST_F(InventoryTest, NotifyCreatesTheObjectAndAnnouncesIt)
{
    const InterfaceMap interfaces{
        {itemInterface,
         {{"Present", true}, {"PrettyName", std::string("DIMM_0")}}},
        {assetInterface, {{"Manufacturer", std::string("Micron")}}},
    };
    notify(dimm(interfaces));

    auto added = waitForSignals(path::inventoryRoot, "InterfacesAdded", 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ((added[0].message.readAll<bus::ObjectPath, InterfaceMap>()),
              (AddedBody{bus::ObjectPath{dimmPath}, interfaces}));
    EXPECT_EQ(getAll(service::inventory, dimmPath, itemInterface),
              interfaces.at(itemInterface));
    auto managed = call(service::inventory, path::inventoryRoot,
                        interface::objectManager, "GetManagedObjects")
                       .read<ObjectMap>();
    // The inventory holds only this one object.
    ASSERT_EQ(managed.size(), 1u);
    // sd-bus lists the standard interfaces too, without properties.
    for (const auto& [name, properties] : interfaces)
    {
        // Each interface is looked up by name rather than comparing whole maps, so the extra
        // standard interfaces do not fail the test.
        EXPECT_EQ(managed.at(bus::ObjectPath{dimmPath}).at(name), properties);
    }
}

// A second Notify merges into the object: named properties are updated and unnamed ones kept.
TEST_F(InventoryTest, NotifyUpdatesWhatItNamesAndKeepsTheRest)
{
    notify(
        dimm({{itemInterface,
               {{"Present", false}, {"PrettyName", std::string("DIMM_0")}}}}));
    notify(dimm({{itemInterface, {{"Present", true}}},
                 {assetInterface, {{"SerialNumber", std::string("1234")}}}}));

    // PrettyName, which the second Notify did not mention, keeps its value from the first.
    EXPECT_EQ(getAll(service::inventory, dimmPath, itemInterface),
              (PropertyMap{{"Present", true},
                           {"PrettyName", std::string("DIMM_0")}}));
    // The new interface alone is announced as added; that signal comes
    // last, so every change of the update has arrived with it.
    auto added = waitForSignals(path::inventoryRoot, "InterfacesAdded", 2);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ((added[1].message.readAll<bus::ObjectPath, InterfaceMap>()),
              (AddedBody{bus::ObjectPath{dimmPath},
                         {{assetInterface,
                           {{"SerialNumber", std::string("1234")}}}}}));
    // Only the second Notify changed a property of an existing interface. Its signal lists Present
    // alone, not the unchanged PrettyName.
    auto changes = waitForSignals(dimmPath, "PropertiesChanged", 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(
        (changes[0]
             .message
             .readAll<std::string, PropertyMap, std::vector<std::string>>()),
        (std::tuple{std::string(itemInterface), PropertyMap{{"Present", true}},
                    std::vector<std::string>{}}));
}

// Notifying a value of a new type replaces the property's type, not just its value.
TEST_F(InventoryTest, AValueOfAnotherTypeChangesThePropertySignature)
{
    notify(dimm({{itemInterface, {{"Present", true}}}}));
    notify(dimm({{itemInterface, {{"Present", std::string("yes")}}}}));

    EXPECT_EQ(get(service::inventory, dimmPath, itemInterface, "Present"),
              WireValue{std::string("yes")});
    auto changes = waitForSignals(dimmPath, "PropertiesChanged", 1);
    ASSERT_EQ(changes.size(), 1u);
    auto [interface, changed, invalidated] =
        changes[0]
            .message
            .readAll<std::string, PropertyMap, std::vector<std::string>>();
    EXPECT_EQ(changed, (PropertyMap{{"Present", std::string("yes")}}));

    // Set follows the new signature.
    auto set = [&](const WireValue& value)
    {
        return errorOf(service::inventory, dimmPath, interface::properties,
                       "Set", std::string(itemInterface),
                       std::string("Present"), value);
    };
    // Set now checks against the string signature, so a bool is refused.
    EXPECT_EQ(set(true), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(set(std::string("no")), "no error");
    EXPECT_EQ(get(service::inventory, dimmPath, itemInterface, "Present"),
              WireValue{std::string("no")});
}

// Each malformed body is refused with InvalidArgs, and nothing from it is stored, not even its
// valid parts.
TEST_F(InventoryTest, MalformedNotifyCallsAreRefusedWhole)
{
    const InterfaceMap valid{{itemInterface, {{"Present", true}}}};
    struct Case
    {
        std::string what;
        std::function<void(bus::Message&)> append;
    };
    const std::vector<Case> cases{
        {"wrong signature",
         [](bus::Message& m) {
             // The keys are strings instead of object paths, so the body has the wrong signature.
             m.append(std::map<std::string, InterfaceMap>{{"/x", {}}});
         }},
        {"no argument", [](bus::Message&) {}},
        {"unsupported value type",
         [&](bus::Message& m)
         {
             using Odd = std::variant<bool, std::tuple<int32_t, int32_t>>;
             // A variant holding a struct is not a supported property type.
             m.append(
                 std::map<bus::ObjectPath,
                          std::map<std::string, std::map<std::string, Odd>>>{
                     {bus::ObjectPath{dimmRelative},
                      {{itemInterface, {{"Pair", std::tuple{1, 2}}}}}}});
         }},
        {"relative path of the root",
         [&](bus::Message& m) {
             // The relative path "/" would name the inventory root itself.
             m.append(ObjectMap{{bus::ObjectPath{"/"}, valid}});
         }},
        {"standard interface",
         [&](bus::Message& m)
         {
             // A standard D-Bus interface cannot be created through Notify.
             m.append(dimm(
                 {{"org.freedesktop.DBus.Properties", {{"Present", true}}}}));
         }},
        {"invalid interface name",
         [&](bus::Message& m) {
             m.append(dimm({{"nodots", {}}}));
         }},
        {"invalid property name",
         [&](bus::Message& m) {
             m.append(dimm({{itemInterface, {{"bad-name", true}}}}));
         }},
        {"one good object and one bad",
         [&](bus::Message& m)
         {
             // The valid first object must not be created either, as the emptiness check after the
             // loop confirms.
             m.append(
                 ObjectMap{{bus::ObjectPath{dimmRelative}, valid},
                           {bus::ObjectPath{"/system/bad"}, {{"nodots", {}}}}});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The message is built by hand so that bodies the notify helper could not produce can be
        // sent.
        auto m = client.newMethodCall(service::inventory, path::inventoryRoot,
                                      interface::inventoryManager, "Notify");
        c.append(m);
        try
        {
            client.call(m);
            ADD_FAILURE() << "accepted";
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.InvalidArgs");
        }
    }
    auto managed = call(service::inventory, path::inventoryRoot,
                        interface::objectManager, "GetManagedObjects")
                       .read<ObjectMap>();
    EXPECT_TRUE(managed.empty());
    // The manager goes on serving.
    notify(dimm(valid));
    // A valid Notify after all the refusals is still served.
    EXPECT_EQ(getAll(service::inventory, dimmPath, itemInterface),
              valid.at(itemInterface));
}

} // namespace
} // namespace standin::testing
