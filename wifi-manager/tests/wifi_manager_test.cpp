// The Wi-Fi manager object over a private bus, driving a stand-in script.
#include "auto_connect_store.hpp"
#include "fake_script.hpp"
#include "own_path_listing.hpp"
#include "support/private_bus.hpp"
#include "wifi_manager.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace
{

using kelvo::wifi::AutoConnectStore;
using kelvo::wifi::OwnPathListing;
using kelvo::wifi::ScriptRunner;
using kelvo::wifi::testing::FakeScript;
using kelvo::wifi::testing::TemporaryDirectory;
using kelvo::wifi::testing::zombieChildren;
using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;
using testing_support::waitUntil;

// The object path and interface the manager is served under.
constexpr auto path = "/xyz/openbmc_project/kelvobmcwifimanager";
constexpr auto interface = "xyz.openbmc_project.Network.WifiManager";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";
// For the tests of hanging scripts; the others keep the default limit.
constexpr auto shortLimit = std::chrono::seconds(1);

using Value = std::variant<std::monostate, bool, std::string>;
using Properties = std::map<std::string, Value>;
using ManagedObjects =
    std::map<bus::ObjectPath, std::map<std::string, Properties>>;
using Entries = std::vector<std::string>;

// The four bytes of value in the machine's own order, matching a state file the store writes or
// reads.
std::string record(std::uint32_t value)
{
    std::string bytes(sizeof(value), '\0');
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Whole file as raw bytes, empty if it cannot be opened.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the daemon's main routine keeps alive while it serves.
struct Served
{
    // Members are built in declaration order, so manager exists before listing; the listing's
    // callback reads manager each time it is invoked rather than once.
    Served(bus::Bus& bus, const FakeScript& script,
           std::chrono::milliseconds scriptLimit,
           const std::filesystem::path& stateDirectory)
        : objectManager(bus, path),
          manager(bus, path, ScriptRunner(script.path(), scriptLimit),
                  AutoConnectStore(stateDirectory)),
          listing(bus, path,
                  [this]
                  {
                      // The listing shows only the manager's interface, with whatever properties()
                      // returns at that moment.
                      return OwnPathListing::Interfaces{
                          {manager.interfaceName, manager.properties()}};
                  })
    {
    }
    bus::ObjectManager objectManager;
    phosphor::network::WifiManager manager;
    OwnPathListing listing;
};

// One signal seen by the client: its member and the properties it carries
// for the Wi-Fi manager interface.
struct Signal
{
    std::string member;
    Properties properties;
};

class WifiManagerTest : public ::testing::Test
{
  protected:
    // Each start builds a new Served on the server's bus; the limit is captured by value, so a
    // restart may use a different one.
    void start(
        std::chrono::milliseconds scriptLimit = ScriptRunner::defaultTimeLimit)
    {
        server = std::make_unique<ServingThread>(
            daemon.address(),
            [this, scriptLimit](bus::Bus& bus) {
                return std::make_shared<Served>(bus, fake, scriptLimit,
                                                stateDirectory);
            });
    }

    // Arguments are appended in the order given; an error reply from the server surfaces here as
    // bus::Error.
    bus::Message call(const std::string& iface, const std::string& member,
                      const auto&... args)
    {
        auto m = client.newMethodCall(server->name(), path, iface, member);
        m.append(args...);
        return client.call(m);
    }

    ManagedObjects managedObjects()
    {
        return call("org.freedesktop.DBus.ObjectManager", "GetManagedObjects")
            .read<ManagedObjects>();
    }

    // at throws std::out_of_range if the path or interface is not listed.
    Properties wifiProperties()
    {
        return managedObjects().at({path}).at(interface);
    }

    void setAutoConnect(bool value)
    {
        // Set takes interface, property name and a variant value, in that order.
        call(propertiesInterface, "Set", std::string(interface),
             std::string("AutoConnect"), std::variant<bool>(value));
    }

    // The AutoConnect values of the PropertiesChanged signals so far.
    std::vector<bool> autoConnectChanges()
    {
        // InterfacesAdded entries are skipped, so the initial announcement is never counted;
        // std::get throws if AutoConnect is missing or not a bool.
        std::vector<bool> values;
        for (const auto& s : signals)
        {
            if (s.member == "PropertiesChanged")
            {
                values.push_back(
                    std::get<bool>(s.properties.at("AutoConnect")));
            }
        }
        return values;
    }

    bool fileExists() const { return std::filesystem::exists(stateFile); }

    // The body is read in its signature order; signals for other interfaces and of other members
    // are dropped.
    void onSignal(bus::Message& m)
    {
        Signal seen{m.member(), {}};
        if (seen.member == "PropertiesChanged")
        {
            // The first argument of PropertiesChanged names the interface whose properties
            // changed.
            if (m.read<std::string>() == interface)
            {
                seen.properties = m.read<Properties>();
                signals.push_back(std::move(seen));
            }
        }
        else if (seen.member == "InterfacesAdded")
        {
            // The object path is read and discarded only to reach the interface map behind it.
            m.read<bus::ObjectPath>();
            auto interfaces = m.read<std::map<std::string, Properties>>();
            if (interfaces.contains(interface))
            {
                seen.properties = interfaces.at(interface);
                signals.push_back(std::move(seen));
            }
        }
    }

    // Members are destroyed in reverse order, so server goes first and stops serving while the bus
    // daemon, fake script and state directory still exist; signals precedes signalMatch because
    // the match callback writes into it.
    FakeScript fake;
    TemporaryDirectory state;
    std::filesystem::path stateDirectory = state.path() / "wifimanager";
    std::filesystem::path stateFile = stateDirectory / "autoconnect";
    PrivateBusDaemon daemon;
    bus::Bus client = daemon.connect();
    std::vector<Signal> signals;
    // Matches every signal sent for the manager's path, whatever its interface or member.
    bus::Match signalMatch{client,
                           std::string("type='signal',path='") + path + "'",
                           [this](bus::Message& m) { onSignal(m); }};
    std::unique_ptr<ServingThread> server;
};

TEST_F(WifiManagerTest, FirstStartCreatesTheStateDirectoryAndAnnouncesAtOnce)
{
    fake.setOutput("status", "HomeNet\n");
    start();
    EXPECT_TRUE(std::filesystem::is_directory(stateDirectory));
    // Starting creates the directory but leaves the file absent while AutoConnect is false.
    EXPECT_FALSE(fileExists());
    ASSERT_TRUE(waitUntil(client, [&] { return !signals.empty(); }));
    EXPECT_EQ(signals[0].member, "InterfacesAdded");
    EXPECT_EQ(signals[0].properties,
              (Properties{{"AutoConnect", false},
                          {"SSID", std::string("HomeNet")},
                          {"Status", true}}));
    // The announcement read SSID and Status, each through the script.
    EXPECT_EQ(fake.calls(), (std::vector<Entries>{{"status"}, {"status"}}));
}

TEST_F(WifiManagerTest, SsidAndStatusFollowTheStatusOutputOnEveryRead)
{
    struct Case
    {
        std::string name;
        std::string output;
        std::string ssid;
        bool status;
    };
    const std::string longLine(130, 'x');
    // Status is false only when the first entry is exactly "None", and the SSID falls back to
    // "None" when there is no output; " None" and "none" count as connected. An over-long line is
    // cut at 127 characters.
    const Case cases[] = {
        {"connected, more lines ignored", "HomeNet\nmore\n", "HomeNet", true},
        {"None with more lines", "None\nHomeNet\n", "None", false},
        {"empty output", "", "None", false},
        {"blank before None", " None\n", " None", true},
        {"lower-case none", "none\n", "none", true},
        {"tab inside the SSID", "Home\tNet\n", "HomeNet", true},
        {"line over 127 characters", longLine + "\n", longLine.substr(0, 127),
         true},
        {"no final newline", "HomeNet", "HomeNet", true},
    };
    start();
    for (const auto& c : cases)
    {
        fake.setOutput("status", c.output);
        // Each read reruns the script, so changing its output between cases changes the properties
        // without a restart.
        EXPECT_EQ(wifiProperties(), (Properties{{"AutoConnect", false},
                                                {"SSID", c.ssid},
                                                {"Status", c.status}}))
            << c.name;
        EXPECT_EQ(call(propertiesInterface, "Get", std::string(interface),
                       std::string("SSID"))
                      .read<std::variant<std::string>>(),
                  std::variant<std::string>(c.ssid))
            << c.name;
    }
}

TEST_F(WifiManagerTest, ScanReturnsTheCleanedOutputLines)
{
    start();
    struct Case
    {
        std::string output;
        Entries expected;
    };
    // Scan returns every cleaned entry, empty ones included, with the same 127-byte cut and
    // replacement of invalid bytes as the splitter.
    const Case cases[] = {
        {"", {}},
        {"HomeNet\nCafe\t5G\n\n", {"HomeNet", "Cafe5G", ""}},
        {std::string(200, 'n') + "\n",
         {std::string(127, 'n'), std::string(73, 'n')}},
        {"Caf\xE9\n", {"Caf\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases)
    {
        fake.setOutput("scan", c.output);
        EXPECT_EQ(call(interface, "Scan").read<Entries>(), c.expected);
    }
}

TEST_F(WifiManagerTest, ConnectAndDisconnectStartTheScriptAndReturnAtOnce)
{
    start();
    // Quotes, substitutions, separators and a newline, which must reach the script as plain
    // arguments.
    const std::string ssid = "My Net 'x' \"y\" $(reboot) `id`; ls\nz";
    const std::string key = "p a$$ ;|&>out";
    // Each waits for its release, so a reply proves that nothing waited.
    const auto waitForRelease =
        R"(while [ ! -f "$dir/release" ]; do sleep 0.02; done
touch "$dir/finished.$1")";
    fake.setAction("connect", waitForRelease);
    fake.setAction("disconnect", waitForRelease);

    call(interface, "Connect", ssid, key, true);
    call(interface, "Connect", std::string("Open"), std::string(), false);
    call(interface, "Disconnect");

    // The two status calls come from the announcement at start.
    const std::vector<Entries> expected{
        {"status"},
        {"status"},
        {"connect", "-s", ssid, "-k", key, "-i"},
        {"connect", "-s", "Open"},
        {"disconnect"}};
    // The starts return before their scripts log anything, so the test waits for all five calls.
    ASSERT_TRUE(waitUntil([&] { return fake.calls().size() == 5; }));
    auto calls = fake.calls();
    // The three were started in order but may reach the log in any order.
    std::sort(calls.begin() + 2, calls.end());
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin() + 2, sortedExpected.end());
    EXPECT_EQ(calls, sortedExpected);
    // The release file does not exist yet, so a missing finished file shows that the replies came
    // before any script ended.
    EXPECT_FALSE(fake.hasFile("finished.connect"));

    fake.writeFile("release", "");
    EXPECT_TRUE(waitUntil(
        [&]
        {
            return fake.hasFile("finished.connect") &&
                   fake.hasFile("finished.disconnect");
        }));
    EXPECT_TRUE(zombieChildren().empty());
}

TEST_F(WifiManagerTest, GetIpWaitsForTheScript)
{
    start();
    // The script sleeps before touching the file and then exits with 1, so the file existing once
    // the reply arrives shows that GetIp waited, and the nonzero exit still gives a normal reply.
    fake.setAction("connect", "sleep 0.2\ntouch \"$dir/address\"\nexit 1");
    call(interface, "GetIp");
    EXPECT_TRUE(fake.hasFile("address"));
    EXPECT_EQ(fake.calls().back(), (Entries{"connect", "-i"}));
}

TEST_F(WifiManagerTest, AutoConnectPersistsAndSignalsOnlyChanges)
{
    start();
    struct Step
    {
        bool value;
        bool fileAfter;
    };
    // Repeated values change nothing: the signals alternate as the values
    // do, one per change.
    const Step steps[] = {{false, false}, {true, true},   {true, true},
                          {false, false}, {false, false}, {true, true}};
    for (const auto& step : steps)
    {
        setAutoConnect(step.value);
        EXPECT_EQ(fileExists(), step.fileAfter);
        EXPECT_EQ(std::get<bool>(wifiProperties().at("AutoConnect")),
                  step.value);
    }
    ASSERT_TRUE(
        waitUntil(client, [&] { return autoConnectChanges().size() >= 3; }));
    // A last marker change proves that no signal is still on its way.
    setAutoConnect(false);
    ASSERT_TRUE(
        waitUntil(client, [&] { return autoConnectChanges().size() >= 4; }));
    EXPECT_EQ(autoConnectChanges(),
              (std::vector<bool>{true, false, true, false}));
}

TEST_F(WifiManagerTest, RepeatedWritesRemoveButNeverRewriteTheFile)
{
    start();
    // A write of false removes the file even when the flag is false already.
    std::filesystem::create_directories(stateDirectory);
    // The file is written behind the manager's back while its flag is false.
    std::ofstream(stateFile, std::ios::binary) << record(1);
    setAutoConnect(false);
    EXPECT_FALSE(fileExists());

    // A write of true while true leaves the file as it is.
    setAutoConnect(true);
    // The change from false to true writes the record with value 1.
    EXPECT_EQ(readFile(stateFile), record(1));
    std::ofstream(stateFile, std::ios::binary | std::ios::trunc) << record(7);
    setAutoConnect(true);
    // Setting true again leaves the hand-written record 7 in place, so an unchanged value is never
    // written.
    EXPECT_EQ(readFile(stateFile), record(7));
}

TEST_F(WifiManagerTest, ARestartRestoresTheFlagAfterAnnouncingFalse)
{
    start();
    setAutoConnect(true);
    // Resetting the thread stops serving and destroys Served; the file written by the true value
    // stays.
    server.reset();
    signals.clear();

    start();
    // The restarted object first announces AutoConnect as false, then restores true from the file
    // and signals that change.
    ASSERT_TRUE(waitUntil(client, [&] { return signals.size() >= 2; }));
    EXPECT_EQ(signals[0].member, "InterfacesAdded");
    EXPECT_EQ(signals[0].properties.at("AutoConnect"), Value(false));
    EXPECT_EQ(signals[1].member, "PropertiesChanged");
    EXPECT_EQ(signals[1].properties, (Properties{{"AutoConnect", true}}));
    EXPECT_EQ(wifiProperties().at("AutoConnect"), Value(true));

    // Writing false removes the file, so the third start finds false.
    setAutoConnect(false);
    server.reset();
    start();
    EXPECT_EQ(wifiProperties().at("AutoConnect"), Value(false));
}

TEST_F(WifiManagerTest, AHangingScriptFailsTheReadAndServingGoesOn)
{
    // With a one-second limit, the hanging status script turns a Get of Status and a full object
    // listing into Failed error replies.
    start(shortLimit);
    fake.setAction("status", "exec sleep 1000");
    const std::pair<std::string, std::function<void()>> reads[] = {
        {"Get Status",
         [&]
         {
             call(propertiesInterface, "Get", std::string(interface),
                  std::string("Status"));
         }},
        {"GetManagedObjects", [&] { managedObjects(); }},
    };
    for (const auto& [name, read] : reads)
    {
        try
        {
            read();
            ADD_FAILURE() << "no error from " << name;
        }
        catch (const bus::Error& e)
        {
            EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.Failed") << name;
            EXPECT_EQ(e.message(), "script timed out") << name;
        }
    }
    fake.setOutput("scan", "HomeNet\n");
    // Scan runs its own script, so serving goes on after the timeouts.
    EXPECT_EQ(call(interface, "Scan").read<Entries>(), Entries{"HomeNet"});
}

TEST_F(WifiManagerTest, StartUpGoesOnWhenTheAnnouncementFails)
{
    // The status script hangs while the object is being built, so its announcement fails.
    fake.setAction("status", "exec sleep 1000");
    start(shortLimit);
    // The script is working again for the reads that follow.
    fake.setAction("status", "");
    fake.setOutput("status", "HomeNet\n");
    EXPECT_EQ(wifiProperties().at("SSID"), Value(std::string("HomeNet")));
    EXPECT_TRUE(std::filesystem::is_directory(stateDirectory));
}

TEST_F(WifiManagerTest, SsidAndStatusCannotBeWritten)
{
    start();
    for (const auto& [name, value] :
         {std::pair<std::string, Value>{"SSID", std::string("Other")},
          {"Status", true}})
    {
        // SSID and Status are read-only, so each Set is answered with an error.
        EXPECT_THROW(call(propertiesInterface, "Set", std::string(interface),
                          name, value),
                     bus::Error)
            << name;
    }
}

} // namespace
