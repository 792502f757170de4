// The test-control interface: injected errors and delays, property
// replacement and removal, the call record, and Reset.
#include "services_fixture.hpp"

namespace standin::testing
{
namespace
{

using ControlTest = ServicesTest;
using Json = nlohmann::json;

constexpr auto dimmRelative = "/system/chassis/motherboard/dimm1";
constexpr auto dimmPath =
    "/xyz/openbmc_project/inventory/system/chassis/motherboard/dimm1";
constexpr auto itemInterface = "xyz.openbmc_project.Inventory.Item";
constexpr auto internalFailure =
    "xyz.openbmc_project.Common.Error.InternalFailure";

// Each injected error carries a count. The next that many calls of the named interface and member
// are answered with the given error name and message, and after that the service answers normally
// again.
TEST_F(ControlTest, InjectedErrorsAnswerTheNextCallsThenServiceResumes)
{
    // Two GetAll calls on the settings service are to fail; the third is expected to return the
    // seeded TPM properties.
    control("InjectError", std::string(interface::properties),
            std::string("GetAll"), std::string(internalFailure),
            std::string("settings broken"), uint32_t{2});
    // Only one Notify is refused, so the second Notify below is served and creates the object.
    control("InjectError", std::string(interface::inventoryManager),
            std::string("Notify"), std::string(internalFailure),
            std::string("inventory broken"), uint32_t{1});

    // The loop runs exactly the injected count of two; a third refusal would show the count was
    // not being used up.
    for (int i = 0; i < 2; ++i)
    {
        try
        {
            getAll(service::settings, tpmPath, tpmInterface);
            // Reached only if getAll returned normally, that is, if the injected error did not
            // answer this call.
            ADD_FAILURE() << "no error for call " << i;
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), internalFailure);
            EXPECT_EQ(e.message(), "settings broken");
        }
    }
    // The two refusals have spent the count, so the seeded TPMEnable of false comes back.
    EXPECT_EQ(getAll(service::settings, tpmPath, tpmInterface),
              (PropertyMap{{"TPMEnable", false}}));

    const ObjectMap object{{bus::ObjectPath{dimmRelative},
                            {{itemInterface, {{"Present", true}}}}}};
    // Notify takes paths relative to the inventory root, while dimmPath is the absolute path that
    // the object is then served at.
    EXPECT_EQ(errorOf(service::inventory, path::inventoryRoot,
                      interface::inventoryManager, "Notify", object),
              internalFailure);
    // The refused Notify created nothing; the next one is served.
    EXPECT_EQ(errorOf(service::inventory, dimmPath, interface::properties,
                      "GetAll", std::string(itemInterface)),
              "org.freedesktop.DBus.Error.UnknownObject");
    // This is the second Notify, past the count of one, so it creates the object at dimmPath.
    notify(object);
    EXPECT_EQ(get(service::inventory, dimmPath, itemInterface, "Present"),
              WireValue{true});
}

// A property error answers only the calls about that one property: a Set of
// another property, a Get of it, or the same property name on another
// interface is served as usual.
TEST_F(ControlTest, APropertyErrorAnswersOnlyItsProperty)
{
    // The arguments are the Properties method, the interface, the property, the error name, the
    // message and the count. Only one Set of ClearRequest on the intrusion interface is to be
    // refused.
    control("InjectPropertyError", std::string("Set"),
            std::string(intrusionInterface), std::string("ClearRequest"),
            std::string(internalFailure), std::string("clear refused"),
            uint32_t{1});
    // Sets a property of the intrusion object and returns the error name, or "no error" when the
    // call succeeds.
    auto set = [&](const std::string& property, const WireValue& value)
    {
        return errorOf(service::settings, intrusionPath, interface::properties,
                       "Set", std::string(intrusionInterface), property, value);
    };

    // A Set of another property on the same interface does not match and does not use up the
    // count.
    EXPECT_EQ(set("Status", WireValue{std::string("Normal")}), "no error");
    // A Get of ClearRequest differs in method, so it is served.
    EXPECT_EQ(errorOf(service::settings, intrusionPath, interface::properties,
                      "Get", std::string(intrusionInterface),
                      std::string("ClearRequest")),
              "no error");
    // The TPM interface has no ClearRequest, so the usual UnknownProperty answers it rather than
    // the injected error, and the count stays unspent.
    EXPECT_EQ(errorOf(service::settings, tpmPath, interface::properties, "Set",
                      std::string(tpmInterface), std::string("ClearRequest"),
                      WireValue{true}),
              "org.freedesktop.DBus.Error.UnknownProperty");
    // The first call that matches method, interface and property is refused, which spends the
    // count of one.
    EXPECT_EQ(set("ClearRequest", WireValue{true}), internalFailure);
    // The refused Set stored nothing; the count is used up.
    EXPECT_EQ(get(service::settings, intrusionPath, intrusionInterface,
                  "ClearRequest"),
              WireValue{false});
    // With the count spent, the same Set now succeeds and stores true.
    EXPECT_EQ(set("ClearRequest", WireValue{true}), "no error");
    EXPECT_EQ(get(service::settings, intrusionPath, intrusionInterface,
                  "ClearRequest"),
              WireValue{true});
    // The Set of Status made at the start of the test is still in place.
    EXPECT_EQ(
        get(service::settings, intrusionPath, intrusionInterface, "Status"),
        WireValue{std::string("Normal")});
}

// An enumeration makes the settings service typed, as the BMC's own is: a
// Set of the property with a string that is none of its values is refused
// with sdbusplus's error and stores nothing, until Reset.
TEST_F(ControlTest, AnEnumerationTakesOnlyItsValues)
{
    // The enumeration's values are full dotted names, so the bare suffix "HardwareIntrusion" used
    // below is not one of them.
    const std::string intrusionDetected =
        "xyz.openbmc_project.Chassis.Intrusion.Status.HardwareIntrusion";
    // The arguments are the interface, the property and the list of strings the property may take.
    control("InjectEnumeration", std::string(intrusionInterface),
            std::string("Status"),
            std::vector<std::string>{
                intrusionDetected,
                "xyz.openbmc_project.Chassis.Intrusion.Status.Normal"});
    auto set = [&](const std::string& property, const WireValue& value)
    {
        return errorOf(service::settings, intrusionPath, interface::properties,
                       "Set", std::string(intrusionInterface), property, value);
    };
    auto status = [&] {
        return get(service::settings, intrusionPath, intrusionInterface,
                   "Status");
    };

    // call is used here rather than errorOf because the message text is checked as well as the
    // error name.
    try
    {
        call(service::settings, intrusionPath, interface::properties, "Set",
             std::string(intrusionInterface), std::string("Status"),
             WireValue{std::string("HardwareIntrusion")});
        ADD_FAILURE() << "the plain name was taken";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(),
                  "xyz.openbmc_project.sdbusplus.Error.InvalidEnumString");
        EXPECT_EQ(e.message(), "An enumeration mapping was attempted for "
                               "which no valid enumeration value exists.");
    }
    // The refused Set left Status at the value the intrusion object was seeded with.
    EXPECT_EQ(status(), WireValue{std::string("Normal")});
    // Its values, and the other properties, are taken as before; a value of
    // another type is refused by its signature.
    EXPECT_EQ(set("Status", WireValue{intrusionDetected}), "no error");
    EXPECT_EQ(status(), WireValue{intrusionDetected});
    // Other properties of the interface are not affected by the enumeration.
    EXPECT_EQ(set("ClearRequest", WireValue{true}), "no error");
    // A bool fails the property's string signature, so the answer is InvalidArgs rather than the
    // enumeration error.
    EXPECT_EQ(set("Status", WireValue{true}),
              "org.freedesktop.DBus.Error.InvalidArgs");

    // Reset removes the enumeration, so the bare name is stored again without complaint.
    control("Reset");
    EXPECT_EQ(set("Status", WireValue{std::string("HardwareIntrusion")}),
              "no error");
}

TEST_F(ControlTest, AnInjectedDelayHoldsTheReply)
{
    // The arguments are the interface, the member, a delay of 3000 that must outlast the 300 ms
    // client time-out below, and a count of one call.
    control("InjectDelay", std::string(interface::mapper),
            std::string("GetObject"), uint32_t{3000}, uint32_t{1});
    // Asks the mapper for the TPM object with one interface and returns the error name, or "no
    // error".
    auto getObject = [&]
    {
        return errorOf(service::mapper, path::mapper, interface::mapper,
                       "GetObject", std::string(tpmPath),
                       std::vector<std::string>{tpmInterface});
    };
    // A client that waits far less than the delay gets no answer in time.
    client.setMethodCallTimeout(std::chrono::milliseconds(300));
    // This call spends the count of one even though the client stopped waiting for its reply.
    EXPECT_EQ(getObject(), "org.freedesktop.DBus.Error.Timeout");
    // The delay was used up: with the usual time-out the call is answered.
    client.setMethodCallTimeout(std::chrono::seconds(25));
    // The next call has no delay and is answered within the 25 second time-out.
    EXPECT_EQ(getObject(), "no error");
}

TEST_F(ControlTest, SetPropertyAndRemovePropertyReshapeAnObject)
{
    // Replaces a bool property with a string, so TPMEnable changes type as well as value.
    control("SetProperty", bus::ObjectPath{tpmPath}, std::string(tpmInterface),
            std::string("TPMEnable"), WireValue{std::string("yes")});
    // Channel is given a byte array; it appears in the GetAll result below alongside Key and SSID.
    control("SetProperty", bus::ObjectPath{wifiPath},
            std::string(wifiInterface), std::string("Channel"),
            WireValue{std::vector<uint8_t>{1, 6, 11}});
    // Removing Security leaves Key, SSID and Channel as the only properties of the Wi-Fi
    // interface.
    control("RemoveProperty", bus::ObjectPath{wifiPath},
            std::string(wifiInterface), std::string("Security"));

    EXPECT_EQ(getAll(service::settings, tpmPath, tpmInterface),
              (PropertyMap{{"TPMEnable", std::string("yes")}}));
    EXPECT_EQ(getAll(service::settings, wifiPath, wifiInterface),
              (PropertyMap{{"Key", std::string("secret-key")},
                           {"SSID", std::string("Lab")},
                           {"Channel", std::vector<uint8_t>{1, 6, 11}}}));
    // SetProperty emits PropertiesChanged on the TPM object with the new value and an empty list
    // of invalidated names.
    auto changes = waitForSignals(tpmPath, "PropertiesChanged", 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(
        (changes[0]
             .message
             .readAll<std::string, PropertyMap, std::vector<std::string>>()),
        (std::tuple{std::string(tpmInterface),
                    PropertyMap{{"TPMEnable", std::string("yes")}},
                    std::vector<std::string>{}}));

    // Each case holds a label for the trace, a control request expected to fail, and the error
    // name it should fail with.
    struct Case
    {
        std::string what;
        std::function<void()> request;
        std::string error;
    };
    const std::vector<Case> cases{
        {"unknown object",
         [&]
         {
             // The path is not served by any object, so the request fails with UnknownObject.
             control("SetProperty", bus::ObjectPath{"/xyz/none"},
                     std::string(tpmInterface), std::string("P"),
                     WireValue{true});
         },
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"unsupported type",
         [&]
         {
             // A variant that holds a struct is a type SetProperty refuses.
             control(
                 "SetProperty", bus::ObjectPath{tpmPath},
                 std::string(tpmInterface), std::string("TPMEnable"),
                 std::variant<std::tuple<int32_t, int32_t>>{std::tuple{1, 2}});
         },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"invalid property name",
         [&]
         {
             // A property name containing a dash is not a valid D-Bus member name.
             control("SetProperty", bus::ObjectPath{tpmPath},
                     std::string(tpmInterface), std::string("no-dash"),
                     WireValue{true});
         },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"remove unknown property",
         [&]
         {
             // Removing a property the interface lacks is refused with UnknownProperty, not
             // ignored.
             control("RemoveProperty", bus::ObjectPath{tpmPath},
                     std::string(tpmInterface), std::string("Missing"));
         },
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"remove from unknown interface",
         [&]
         {
             // The TPM object has no Wi-Fi interface.
             control("RemoveProperty", bus::ObjectPath{tpmPath},
                     std::string(wifiInterface), std::string("Key"));
         },
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"injection of an invalid error name",
         [&]
         {
             // An error name must contain dots to be a valid D-Bus error name.
             control("InjectError", std::string(interface::properties),
                     std::string("Get"), std::string("no dots"),
                     std::string(""), uint32_t{1});
         },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"injection of no call",
         [&]
         {
             // A count of zero would match no call, so it is refused.
             control("InjectDelay", std::string(interface::properties),
                     std::string("Get"), uint32_t{10}, uint32_t{0});
         },
         "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    // Each request must throw; SCOPED_TRACE tags any failure with the case's label.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            c.request();
            ADD_FAILURE() << "accepted";
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), c.error);
        }
    }
    // None of the refused requests changed the TPM object; the earlier SetProperty still holds.
    EXPECT_EQ(getAll(service::settings, tpmPath, tpmInterface),
              (PropertyMap{{"TPMEnable", std::string("yes")}}));
}

// Each recorded call is a JSON object with its path, interface, member, signature and arguments.
TEST_F(ControlTest, CallsRecordsServiceCallsRenderedAsJson)
{
    // This Notify is the first of the two calls the record should hold.
    notify({{bus::ObjectPath{dimmRelative},
             {{itemInterface,
               {{"Present", true}, {"PrettyName", std::string("DIMM_1")}}},
              {"xyz.openbmc_project.Inventory.Decorator.Asset",
               {{"Manufacturer", std::string("Micron")}}}}}});
    // Neither the control interface nor Peer and Introspectable are
    // recorded; a call to nothing is.
    call(service::settings, tpmPath, interface::peer, "Ping");
    // Neither this call nor the Peer Ping above should appear in the record.
    call(service::settings, tpmPath, interface::introspectable, "Introspect");
    using Odd = std::variant<std::vector<std::tuple<int32_t, std::string>>>;
    // A call to a path and interface nobody serves still fails with UnknownObject and is still
    // recorded. Its arguments cover an integer-keyed map of variants, a byte array, a double, an
    // object path and the largest uint64_t value.
    EXPECT_EQ(
        errorOf(service::settings, "/odd", "test.Odd", "Anything",
                std::map<int32_t, Odd>{
                    {-1, Odd{std::vector{std::tuple{7, std::string("x")}}}}},
                std::vector<uint8_t>{1, 2}, 0.5, bus::ObjectPath{"/a"},
                uint64_t{18446744073709551615u}),
        "org.freedesktop.DBus.Error.UnknownObject");

    // Each variant is rendered as an object holding its signature under "type" and its value under
    // "data". Dictionaries become JSON objects, which compare regardless of key order.
    const auto notifyArguments = Json::parse(R"([{
        "/system/chassis/motherboard/dimm1": {
          "xyz.openbmc_project.Inventory.Decorator.Asset": {
            "Manufacturer": {"type": "s", "data": "Micron"}},
          "xyz.openbmc_project.Inventory.Item": {
            "Present": {"type": "b", "data": true},
            "PrettyName": {"type": "s", "data": "DIMM_1"}}}}])");
    // Integer dictionary keys become JSON strings, a struct becomes an array, an object path
    // becomes a plain string, and the largest uint64_t is kept exact.
    const auto oddArguments = Json::parse(R"json([
        {"-1": {"type": "a(is)", "data": [[7, "x"]]}},
        [1, 2], 0.5, "/a", 18446744073709551615])json");

    // Exactly two calls are recorded: the Notify and the call to "/odd".
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    const Json expectedNotify{
        {"path", path::inventoryRoot},
        {"interface", interface::inventoryManager},
        {"member", "Notify"},
        {"signature", "a{oa{sa{sv}}}"},
        {"args", notifyArguments},
    };
    EXPECT_EQ(recorded[0], expectedNotify);
    EXPECT_EQ(recorded[1].at("path"), "/odd");
    // The signature is the concatenation of each argument's signature, in the order the arguments
    // were appended.
    EXPECT_EQ(recorded[1].at("signature"), "a{iv}aydot");
    EXPECT_EQ(recorded[1].at("args"), oddArguments);
}

// Each kind of change made before Reset is undone by it: property writes, control-interface
// replacements and removals, Notify objects, log entries, jobs and injected errors.
TEST_F(ControlTest, ResetReturnsToTheSeed)
{
    const auto levelError =
        std::string("xyz.openbmc_project.Logging.Entry.Level.Error");
    // Creates a log entry; before and after Reset it becomes entry 1.
    auto createEntry = [&]
    {
        call(service::logging, path::loggingRoot, interface::loggingCreate,
             "Create", std::string("m"), levelError,
             std::map<std::string, std::string>{});
    };
    // Starts the hard power-off target through the systemd manager and returns the job's object
    // path.
    auto startPowerOff = [&]
    {
        return call(service::systemd, path::systemd, interface::systemdManager,
                    "StartUnit", std::string(hardPowerOffTarget),
                    std::string("replace"))
            .read<bus::ObjectPath>()
            .str;
    };
    // An ordinary Set through the Properties interface, not through the control interface.
    call(service::settings, intrusionPath, interface::properties, "Set",
         std::string(intrusionInterface), std::string("Status"),
         WireValue{std::string("HardwareIntrusion")});
    // Changes TPMEnable from a bool to a uint32_t.
    control("SetProperty", bus::ObjectPath{tpmPath}, std::string(tpmInterface),
            std::string("TPMEnable"), WireValue{uint32_t{1}});
    // Adds an interface, x.Extra, that the TPM object did not have before.
    control("SetProperty", bus::ObjectPath{tpmPath}, std::string("x.Extra"),
            std::string("P"), WireValue{true});
    control("RemoveProperty", bus::ObjectPath{wifiPath},
            std::string(wifiInterface), std::string("Key"));
    notify({{bus::ObjectPath{dimmRelative},
             {{itemInterface, {{"Present", true}}}}}});
    createEntry();
    startPowerOff();
    // Five GetAll calls would fail; Reset drops them, so the GetAll calls below are served.
    control("InjectError", std::string(interface::properties),
            std::string("GetAll"), std::string(internalFailure),
            std::string("broken"), uint32_t{5});

    control("Reset");

    // Status is back at its seeded value.
    EXPECT_EQ(getAll(service::settings, intrusionPath, intrusionInterface)
                  .at("Status"),
              WireValue{std::string("Normal")});
    // TPMEnable is a bool again with its seeded value of false.
    EXPECT_EQ(getAll(service::settings, tpmPath, tpmInterface),
              (PropertyMap{{"TPMEnable", false}}));
    // The interface added through SetProperty no longer exists.
    EXPECT_EQ(errorOf(service::settings, tpmPath, interface::properties,
                      "GetAll", std::string("x.Extra")),
              "org.freedesktop.DBus.Error.UnknownInterface");
    // The property removed through RemoveProperty is restored.
    EXPECT_EQ(getAll(service::settings, wifiPath, wifiInterface).at("Key"),
              WireValue{std::string("secret-key")});
    // The chassis power state is back at its seeded value.
    EXPECT_EQ(get(service::chassis, path::chassis, interface::chassis,
                  chassisPowerState),
              WireValue{std::string(chassisPowerOn)});
    // The object created by Notify is gone from the inventory.
    EXPECT_EQ(call(service::inventory, path::inventoryRoot,
                   interface::objectManager, "GetManagedObjects")
                  .read<ObjectMap>(),
              ObjectMap{});

    // Waits for one InterfacesRemoved signal from the given manager. If none arrived, it returns
    // an empty tuple, so the test goes on after the failed EXPECT instead of indexing an empty
    // vector.
    auto removed = [&](const std::string& manager)
    {
        auto signals = waitForSignals(manager, "InterfacesRemoved", 1);
        EXPECT_EQ(signals.size(), 1u);
        return signals.empty()
                   ? std::tuple<bus::ObjectPath, std::vector<std::string>>{}
                   : signals[0]
                         .message
                         .readAll<bus::ObjectPath, std::vector<std::string>>();
    };
    // Reset announces the removal of the Notify object with InterfacesRemoved, as a real removal
    // would.
    EXPECT_EQ(removed(path::inventoryRoot),
              (std::tuple{bus::ObjectPath{dimmPath},
                          std::vector<std::string>{itemInterface}}));
    // The log entry's removal is announced the same way, from the logging root.
    EXPECT_EQ(
        removed(path::loggingRoot),
        (std::tuple{bus::ObjectPath{"/xyz/openbmc_project/logging/entry/1"},
                    std::vector<std::string>{interface::loggingEntry}}));

    // Numbering starts again, and the record holds only what came after.
    EXPECT_EQ(startPowerOff(), "/org/freedesktop/systemd1/job/1");
    // The numbering of log entries restarts as well, so this entry is 1 again.
    createEntry();
    EXPECT_EQ(get(service::logging, "/xyz/openbmc_project/logging/entry/1",
                  interface::loggingEntry, "Id"),
              WireValue{uint32_t{1}});
    // Reset cleared the record and is not itself recorded, so the first call kept is the GetAll of
    // the intrusion interface made after it.
    auto recorded = calls();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front().at("member"), "GetAll");
    EXPECT_EQ(recorded.front().at("args"), Json::array({intrusionInterface}));
}

} // namespace
} // namespace standin::testing
