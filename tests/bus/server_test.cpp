// Server objects, error replies and the bus loop over a real dbus-daemon.
#include "bus/server.hpp"
#include "support/private_bus.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;
using testing_support::waitUntil;

// path lies under root, so the ObjectManager at root lists it, while brokenPath lies outside root
// and GetManagedObjects is expected to return only the one object at path.
constexpr auto path = "/test/root/thing";
constexpr auto root = "/test/root";
constexpr auto brokenPath = "/test/broken";
constexpr auto interface = "test.Thing";

using PropertyValue = std::variant<std::monostate, bool, std::string, uint32_t>;
using PropertyMap = std::map<std::string, PropertyValue>;
using ManagedObjects =
    std::map<bus::ObjectPath, std::map<std::string, PropertyMap>>;

// What the served object holds; touched only on the serving thread except
// for the atomics.
struct Thing
{
    // The members are built in declaration order: manager, then iface, then broken.
    // emitObjectAdded runs last, after iface is published, and the fixture's match expects that
    // InterfacesAdded signal to carry Name as "initial".
    explicit Thing(bus::Bus& bus)
        : manager(bus, root), iface(bus, path, interface),
          broken(bus, brokenPath, interface)
    {
        // The sum is plain uint32_t arithmetic, so it wraps modulo 2^32; 40 and 2 reply 42 with
        // signature "u".
        iface.addMethod("Add",
                        std::function<uint32_t(uint32_t, uint32_t)>(
                            [](uint32_t a, uint32_t b) { return a + b; }),
                        {"a", "b"}, {"sum"});
        iface.addMethod("Fail",
                        std::function<void(std::string)>(
                            [](const std::string& how)
                            {
                                // Only the string "bus" yields a named error reply. Any other
                                // argument throws a plain exception, which the tests expect to
                                // reach the caller as org.freedesktop.DBus.Error.Failed with the
                                // exception's text as message.
                                if (how == "bus")
                                    throw bus::Error::reply("test.Error.Custom",
                                                            "went wrong");
                                throw std::runtime_error("plain failure");
                            }));
        iface.addMethod("Touch", std::function<void()>(
                                     [this]
                                     {
                                         // The counter goes up before emitChanged, so the signal
                                         // carries the new value through the Counter getter: the
                                         // first Touch sends 1, the second 2.
                                         ++counter;
                                         iface.emitChanged({"Counter"});
                                     }));
        // Counter is given only a getter, and a Set on it is expected to be refused with
        // PropertyReadOnly.
        iface.addProperty<uint32_t>("Counter",
                                    [this] { return counter.load(); });
        iface.addProperty<std::string>(
            "Name", [this] { return name; },
            [this](std::string value)
            {
                // The throw comes before the assignment, so a refused value leaves name as it was.
                if (value == "refused")
                    throw bus::Error::reply("test.Error.Refused", "not that");
                name = std::move(value);
            });
        iface.publish();
        // This getter throws on every read; Get on brokenPath is expected to fail with Failed and
        // the exception's text.
        broken.addProperty<bool>(
            "Broken",
            []() -> bool { throw std::runtime_error("script timed out"); });
        broken.publish();
        bus.emitObjectAdded(path);
    }

    bus::ObjectManager manager;
    bus::Interface iface;
    bus::Interface broken;
    std::atomic<uint32_t> counter{0};
    std::string name = "initial";
};

// Members are initialised in declaration order. addedMatch is declared before server, so the match
// is in place before the serving thread builds Thing and emits InterfacesAdded. The server is
// destroyed first, then the match, the client and the daemon.
class ServerTest : public ::testing::Test
{
  protected:
    // The arguments are appended in order, and the call blocks for the reply; the tests below
    // catch error replies from it as bus::Error.
    bus::Message call(const std::string& iface, const std::string& member,
                      const auto&... args)
    {
        auto m = client.newMethodCall(server->name(), path, iface, member);
        m.append(args...);
        return client.call(m);
    }

    PrivateBusDaemon daemon;
    bus::Bus client = daemon.connect();
    std::vector<bus::Message> added;
    bus::Match addedMatch{client, "type='signal',member='InterfacesAdded'",
                          [this](bus::Message& m) { added.push_back(m); }};
    std::unique_ptr<ServingThread> server = std::make_unique<ServingThread>(
        daemon.address(),
        [](bus::Bus& bus) { return std::make_shared<Thing>(bus); });
};

TEST_F(ServerTest, TypedMethodsReadArgumentsAndReplyResults)
{
    auto reply = call(interface, "Add", uint32_t{40}, uint32_t{2});
    EXPECT_EQ(reply.signature(), "u");
    EXPECT_EQ(reply.read<uint32_t>(), 42u);
}

TEST_F(ServerTest, ThrownErrorsBecomeErrorRepliesNamingTheCall)
{
    struct Case
    {
        std::string how;
        std::string name;
        std::string message;
    };
    // One case throws a named bus error, the other a plain exception; both must arrive as error
    // replies.
    for (const auto& c :
         {Case{"bus", "test.Error.Custom", "went wrong"},
          Case{"plain", "org.freedesktop.DBus.Error.Failed", "plain failure"}})
    {
        try
        {
            call(interface, "Fail", c.how);
            ADD_FAILURE() << "no error for " << c.how;
        }
        catch (const bus::Error& e)
        {
            // call() names the client-side function that got the error, and what() joins call,
            // name and message with ": ".
            EXPECT_EQ(e.call(), "sd_bus_call");
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(std::string(e.what()),
                      "sd_bus_call: " + c.name + ": " + c.message);
        }
    }
    // The server goes on serving.
    EXPECT_EQ(call(interface, "Add", uint32_t{1}, uint32_t{1}).read<uint32_t>(),
              2u);
}

// Even without waiting for a reply, callNoReply is expected to report the error reply, tagged
// "sd_bus_call noreply".
TEST_F(ServerTest, CallNoReplyNamesItsOwnCallAndWrongArgumentsAreRefused)
{
    auto m = client.newMethodCall(server->name(), path, interface, "Fail");
    m.append(std::string("bus"));
    try
    {
        client.callNoReply(m);
        ADD_FAILURE() << "no error";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_call noreply");
        EXPECT_EQ(e.name(), "test.Error.Custom");
    }
    try
    {
        // Add takes two uint32_t; a single string argument is expected to be rejected with
        // InvalidArgs before the handler runs.
        call(interface, "Add", std::string("not a number"));
        ADD_FAILURE() << "no error";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
}

TEST_F(ServerTest, MissingPeersSurfaceAsErrorsWithTheirNames)
{
    // No connection owns test.Nobody, so the daemon itself answers ServiceUnknown, and errnoValue
    // must be a positive errno.
    auto m = client.newMethodCall("test.Nobody", path, interface, "Add");
    try
    {
        client.call(m);
        ADD_FAILURE() << "no error";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.ServiceUnknown");
        EXPECT_GT(e.errnoValue(), 0);
    }
}

TEST_F(ServerTest, PropertiesUseTheCustomGettersAndSetters)
{
    constexpr auto props = "org.freedesktop.DBus.Properties";
    // Get replies with a variant, which reads directly into PropertyValue.
    EXPECT_EQ(call(props, "Get", std::string(interface), std::string("Name"))
                  .read<PropertyValue>(),
              PropertyValue{std::string("initial")});

    call(props, "Set", std::string(interface), std::string("Name"),
         PropertyValue{std::string("changed")});
    auto all =
        call(props, "GetAll", std::string(interface)).read<PropertyMap>();
    EXPECT_EQ(all.at("Name"), PropertyValue{std::string("changed")});

    struct Refusal
    {
        std::string property;
        PropertyValue value;
        std::string error;
    };
    // The three refusals are a setter that throws, a property with no setter, and a value of the
    // wrong type (bool for a string).
    for (const auto& r : {
             Refusal{"Name", std::string("refused"), "test.Error.Refused"},
             Refusal{"Counter", uint32_t{9},
                     "org.freedesktop.DBus.Error.PropertyReadOnly"},
             Refusal{"Name", true, "org.freedesktop.DBus.Error.InvalidArgs"},
         })
    {
        try
        {
            call(props, "Set", std::string(interface), r.property, r.value);
            ADD_FAILURE() << "no error for " << r.error;
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), r.error);
        }
    }
    try
    {
        // The broken object lives at brokenPath, not path, so the call is built here rather than
        // through call().
        auto get =
            client.newMethodCall(server->name(), brokenPath, props, "Get");
        get.append(std::string(interface), std::string("Broken"));
        client.call(get);
        ADD_FAILURE() << "no error";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.Failed");
        EXPECT_EQ(e.message(), "script timed out");
    }
}

TEST_F(ServerTest, PropertiesChangedCarriesTheGetterValue)
{
    std::vector<std::pair<std::string, PropertyMap>> changes;
    bus::Match match(
        client, "type='signal',member='PropertiesChanged'",
        [&](bus::Message& m)
        {
            // The three arguments of PropertiesChanged are read; the invalidated list is read only
            // to get past it.
            auto [iface, changed, invalidated] =
                m.readAll<std::string, PropertyMap, std::vector<std::string>>();
            changes.emplace_back(iface, changed);
        });
    call(interface, "Touch");
    call(interface, "Touch");
    // Two Touch calls should yield exactly two signals, with Counter 1 and then 2.
    ASSERT_TRUE(waitUntil(client, [&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[0].first, interface);
    EXPECT_EQ(changes[0].second,
              (PropertyMap{{"Counter", PropertyValue{uint32_t{1}}}}));
    EXPECT_EQ(changes[1].second,
              (PropertyMap{{"Counter", PropertyValue{uint32_t{2}}}}));
}

TEST_F(ServerTest, ObjectManagerListsTheObjectAndAnnouncedIt)
{
    auto m = client.newMethodCall(server->name(), root,
                                  "org.freedesktop.DBus.ObjectManager",
                                  "GetManagedObjects");
    // The result maps object path to interface name to property map.
    auto objects = client.call(m).read<ManagedObjects>();
    ASSERT_EQ(objects.size(), 1u);
    const auto& properties = objects.at(bus::ObjectPath{path}).at(interface);
    EXPECT_EQ(properties.at("Name"), PropertyValue{std::string("initial")});
    EXPECT_EQ(properties.at("Counter"), PropertyValue{uint32_t{0}});

    // added is filled by the fixture's addedMatch, so the announcement from Thing's constructor is
    // checked here.
    ASSERT_TRUE(waitUntil(client, [&] { return !added.empty(); }));
    auto [objectPath, interfaces] =
        added.front()
            .readAll<bus::ObjectPath, std::map<std::string, PropertyMap>>();
    EXPECT_EQ(objectPath.str, path);
    EXPECT_EQ(interfaces.at(interface).at("Name"),
              PropertyValue{std::string("initial")});
}

// Two connections to one daemon: the second request for a name already owned must fail with EEXIST
// from sd_bus_request_name.
TEST(BusNameTest, ASecondOwnerIsRefusedWithTheRequestCall)
{
    PrivateBusDaemon daemon;
    auto first = daemon.connect();
    auto second = daemon.connect();
    first.requestName("test.Owned");
    try
    {
        second.requestName("test.Owned");
        ADD_FAILURE() << "second owner accepted";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_request_name");
        EXPECT_EQ(e.errnoValue(), EEXIST);
    }
}

TEST(BusLoopTest, LosingTheBusEndsServingWithTheProcessError)
{
    auto daemon = std::make_unique<PrivateBusDaemon>();
    auto bus = daemon->connect();
    // bus is captured by reference. served is declared after bus, so it is destroyed first, and
    // its destructor waits for the task.
    auto served = std::async(std::launch::async,
                             [&]
                             {
                                 try
                                 {
                                     bus::serveForever(bus);
                                 }
                                 catch (const bus::Error& e)
                                 {
                                     // An exception yields the name of the failing call, and a
                                     // normal return yields "returned", so the assertion tells the
                                     // two apart.
                                     return std::string(e.call());
                                 }
                                 return std::string("returned");
                             });
    // Destroying the daemon drops the connection under the serving loop. The loop must end within
    // ten seconds with an error tagged "sd_bus_process discard".
    daemon.reset();
    ASSERT_EQ(served.wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    EXPECT_EQ(served.get(), "sd_bus_process discard");
}

} // namespace

namespace
{

TEST(BusReferenceTest, DroppingAReferenceLeavesTheOwnersConnectionOpen)
{
    testing_support::PrivateBusDaemon daemon;
    auto owner = daemon.connect();
    {
        // The borrowed Bus wraps owner's handle and leaves scope before the checks below.
        // Afterwards the owner's connection must still be open and able to Ping the daemon.
        auto borrowed = bus::Bus::reference(owner.get());
        EXPECT_EQ(borrowed.uniqueName(), owner.uniqueName());
    }
    EXPECT_GT(sd_bus_is_open(owner.get()), 0);
    auto ping =
        owner.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.Peer", "Ping");
    EXPECT_NO_THROW(owner.call(ping));
}

} // namespace
