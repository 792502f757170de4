// Runs inside the sandbox (started with --no-wifi): each test starts its own
// kelvo_bmc_wifi_manager on the sandbox's system bus, with the stand-in
// script as /usr/bin/bmc_wifi_manager.sh, and drives it with busctl. In a
// sandbox on an armhf build (SANDBOX_ARMHF_BUILD), the daemon started is that
// build's, under qemu-user, and the test itself stays native: qemu-user hands
// an exec to the host's kernel, which cannot start an armhf program.
#include "fake_script.hpp"
#include "support/command.hpp"
#include "support/private_bus.hpp"
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <spawn.h>

// The test's own environment, copied into every daemon it spawns.
extern char** environ;

namespace
{

namespace fs = std::filesystem;
using kelvo::wifi::testing::childrenOf;
using kelvo::wifi::testing::zombieChildren;
using nlohmann::json;
using testing_support::busctlJson;
using testing_support::journalEntries;
using testing_support::runCommand;
using testing_support::runsUnderAddressSanitizer;
using testing_support::statusField;
using testing_support::waitUntil;
using Args = std::vector<std::string>;

constexpr auto busName = "xyz.openbmc_project.KelvoBmcWifi.Manager";
constexpr auto path = "/xyz/openbmc_project/kelvobmcwifimanager";
constexpr auto interface = "xyz.openbmc_project.Network.WifiManager";
// The script keeps its call log here and reads the output.<cmd>, hang.<cmd>, delay.<cmd> and
// repeat.<cmd> controls that tests write. SetUp removes it, so each test starts from the script's
// defaults.
const fs::path simulation = "/run/bmc-wifi-sim";
const fs::path stateDirectory = WIFI_STATE_DIR;
// Holds the persisted AutoConnect value. The tests expect it present when AutoConnect is true and
// absent when it is false.
const fs::path stateFile = stateDirectory / "autoconnect";

// A missing file yields an empty string, because an unopened stream supplies no characters.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, const std::string& content)
{
    // Creates or truncates the file. The temporary stream is flushed and closed at the end of the
    // statement, before the next line runs.
    std::ofstream(file, std::ios::binary) << content;
}

// The argument vectors in the stand-in script's call log: per call
// "<count>\n", then "<length>:<bytes>\n" per argument.
std::vector<Args> scriptCalls()
{
    // A missing log reads as empty, giving no calls.
    const std::string log = readFile(simulation / "calls");
    std::vector<Args> calls;
    std::size_t at = 0;
    auto number = [&](char end)
    {
        const auto stop = log.find(end, at);
        const auto value = std::stoul(log.substr(at, stop - at));
        at = stop + 1;
        return value;
    };
    // Example: a log "2\n7:connect\n2:-s\n" gives one call. The count 2 sizes the vector. Each
    // argument reads its length up to ':', takes that many bytes and skips the newline after them.
    // Length prefixes let an argument contain newlines.
    while (at < log.size())
    {
        Args call(number('\n'));
        for (auto& argument : call)
        {
            const auto length = number(':');
            argument = log.substr(at, length);
            at += length + 1;
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// The armhf build whose daemon the sandbox runs under qemu-user, or null.
const char* armhfBuild()
{
    return std::getenv("SANDBOX_ARMHF_BUILD");
}

// The command that starts the daemon under test.
Args daemonCommand()
{
    // Without the variable, the daemon built with this test is run directly.
    if (armhfBuild() == nullptr)
    {
        return {WIFI_DAEMON};
    }
    // posix_spawnp finds qemu-arm-static through PATH, and the armhf binary is passed to it as an
    // argument.
    return {"qemu-arm-static",
            fs::path(armhfBuild()) / "wifi-manager" / "kelvo_bmc_wifi_manager"};
}

// One kelvo_bmc_wifi_manager process started by the test, its standard
// output and error in a log file; stopped with SIGTERM when still running.
class Daemon
{
  public:
    // Each Daemon gets its own log file, numbered per process: /tmp/wifi-daemon-1.log, then -2,
    // and so on. Extra variables are placed ahead of the inherited ones. The private-bus and
    // policy tests use this to point DBUS_SYSTEM_BUS_ADDRESS at another bus.
    explicit Daemon(const Args& extraEnvironment = {})
        : log_("/tmp/wifi-daemon-" + std::to_string(++instances_) + ".log")
    {
        Args environment(extraEnvironment);
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            environment.emplace_back(*variable);
        }
        // envp and argv point into `environment` and `command`, which stay alive as locals until
        // posix_spawnp has copied them.
        std::vector<char*> envp;
        for (auto& variable : environment)
        {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        Args command = daemonCommand();
        std::vector<char*> argv;
        for (auto& argument : command)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        // SIGTERM stops it even when this test was started with it ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without POSIX_SPAWN_SETSIGDEF, the sigdefault set above is ignored.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output is opened on the log, then standard error is duplicated from it, so both
        // streams land in one file in order.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO,
                                         STDERR_FILENO);
        // posix_spawnp returns an error number instead of setting errno, so that number builds the
        // exception.
        const int result = posix_spawnp(&pid_, argv[0], &actions, &attributes,
                                        argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (result != 0)
        {
            // command.back() is the daemon binary in both the native and qemu cases.
            throw std::system_error(result, std::generic_category(),
                                    "spawn " + command.back());
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    // A daemon already reaped by waitForExit is left alone. Otherwise it is terminated and reaped
    // here, so no zombie is left behind the test.
    ~Daemon()
    {
        if (!status_)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const noexcept { return pid_; }
    std::string output() const { return readFile(log_); }

    // The exit status once it has ended, or nothing at the deadline.
    std::optional<int> waitForExit(std::chrono::seconds deadline)
    {
        waitUntil(
            [&]
            {
                int status = 0;
                // WNOHANG makes each poll return at once. Once the child is reaped, status_ holds
                // the result and the predicate is satisfied.
                if (waitpid(pid_, &status, WNOHANG) == pid_)
                {
                    // A signal death is reported as 128 plus the signal number, the way shells
                    // report it; SIGTERM gives 143.
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                                : 128 + WTERMSIG(status);
                }
                return status_.has_value();
            },
            deadline);
        return status_;
    }

  private:
    static inline int instances_ = 0;
    fs::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The pid of the connection owning `name` on `bus`, or -1 when none does.
pid_t ownerPid(bus::Bus& bus, const std::string& name)
{
    // GetNameOwner fails when nobody owns the name, which maps to -1. Tests poll until the owner's
    // pid equals the spawned one, so the name is known to belong to that daemon.
    try
    {
        auto owner =
            bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetNameOwner");
        owner.append(name);
        const auto unique = bus.call(owner).read<std::string>();
        auto pid = bus.newMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        pid.append(unique);
        return static_cast<pid_t>(bus.call(pid).read<uint32_t>());
    }
    catch (const bus::Error&)
    {
        return -1;
    }
}

// busctl's call of `member` with the signature and arguments given; its
// reply as busctl prints it in JSON, null for a reply without values.
json wifiCall(const std::string& member, const Args& signatureAndArgs = {})
{
    // With --json=short, busctl prints a reply such as {"type":"as","data":[[...]]}. For Scan,
    // callers therefore read ["data"][0]. A method with no return values prints nothing.
    Args argv{"busctl", "--system", "--json=short", "call",
              busName,  path,       interface,      member};
    argv.insert(argv.end(), signatureAndArgs.begin(), signatureAndArgs.end());
    const auto result = runCommand(argv);
    if (result.status != 0)
    {
        throw std::runtime_error("busctl call " + member + ": " + result.err);
    }
    return result.out.empty() ? json() : json::parse(result.out);
}

json property(const std::string& name)
{
    // get-property prints the value under "data".
    return busctlJson({"get-property", busName, path, interface, name})["data"];
}

// The Wi-Fi interface's properties in the GetManagedObjects reply, as
// name -> value.
json managedProperties()
{
    const auto reply =
        busctlJson({"call", busName, path, "org.freedesktop.DBus.ObjectManager",
                    "GetManagedObjects"});
    json values;
    // data[0] is the object dictionary. Each property appears as a typed variant whose "data"
    // holds the value.
    for (const auto& [name, typed] : reply["data"][0][path][interface].items())
    {
        values[name] = typed["data"];
    }
    return values;
}

void setAutoConnect(bool value)
{
    const auto result =
        runCommand({"busctl", "--system", "set-property", busName, path,
                    interface, "AutoConnect", "b", value ? "true" : "false"});
    // An ASSERT in a void helper returns only from the helper; the calling test keeps running.
    ASSERT_EQ(result.status, 0) << result.err;
}

// The daemon's journal messages among `messages` (all of them when none are
// given), oldest first; each must be at informational priority.
Args journalMessages(pid_t daemon, const std::set<std::string>& messages = {})
{
    Args found;
    for (const auto& entry : journalEntries({"_PID=" + std::to_string(daemon)}))
    {
        const std::string message = entry.value("MESSAGE", "");
        if (messages.empty() || messages.contains(message))
        {
            EXPECT_EQ(entry["PRIORITY"], "6") << message;
            found.push_back(message);
        }
    }
    return found;
}

class SandboxWifiTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // SANDBOX is set by the sandbox runner. Without it, the test would change real system
        // paths.
        ASSERT_NE(getenv("SANDBOX"), nullptr) << "run inside sandbox/run";
        fs::remove_all(simulation);
        fs::remove_all(stateDirectory);
        // A fatal failure in start() makes googletest skip the test body.
        start();
    }

    void start(std::chrono::seconds deadline = std::chrono::seconds(10))
    {
        // emplace destroys any daemon held before constructing the new one.
        daemon.emplace();
        // The deadline bounds how long the new daemon has to take its well-known name; on timeout
        // its log is printed.
        ASSERT_TRUE(waitUntil(
            [&] { return ownerPid(client, busName) == daemon->pid(); },
            deadline))
            << daemon->output();
    }

    void restart(std::chrono::seconds deadline = std::chrono::seconds(10))
    {
        // The old daemon is stopped first so it releases the name. A second instance that finds
        // the name taken exits, as the second-instance test shows.
        daemon.reset();
        start(deadline);
    }

    void onSignal(bus::Message& m)
    {
        const auto member = m.member();
        // The body is the interface name, then the changed dictionary. operator[] inserts a
        // variant holding false when AutoConnect is absent from the dictionary.
        if (member == "PropertiesChanged" && m.read<std::string>() == interface)
        {
            auto changed = m.read<std::map<std::string, std::variant<bool>>>();
            signals.emplace_back(member,
                                 std::get<bool>(changed["AutoConnect"]));
        }
        else if (member == "InterfacesAdded")
        {
            // Skips the object path to reach the interfaces dictionary.
            m.read<bus::ObjectPath>();
            using Interfaces = std::map<
                std::string,
                std::map<std::string,
                         std::variant<std::monostate, bool, std::string>>>;
            auto added = m.read<Interfaces>();
            if (added.contains(interface))
            {
                signals.emplace_back(
                    member, std::get<bool>(added[interface]["AutoConnect"]));
            }
        }
    }

    // Members are built in declaration order, so the match exists before SetUp starts the first
    // daemon and its InterfacesAdded is captured. The callback runs only while the client bus is
    // processed, as waitUntil(client, ...) does.
    bus::Bus client = bus::Bus::openSystem();
    // (member, AutoConnect value) of the signals at the object's path.
    std::vector<std::pair<std::string, bool>> signals;
    bus::Match signalMatch{client,
                           std::string("type='signal',path='") + path + "'",
                           [this](bus::Message& m) { onSignal(m); }};
    std::optional<Daemon> daemon;
};

TEST_F(SandboxWifiTest, ManagedObjectsFollowTheStatusOutputOnEveryRead)
{
    struct Case
    {
        std::string name;
        std::optional<std::string> output; // none: the simulated radio
        std::string ssid;
        bool status;
    };
    const std::string longLine(140, 'L');
    // Each read reruns the status script. Changing output.status changes the next reply with no
    // restart. A tab is dropped from the SSID; a 140-character line is cut to its first 127
    // characters.
    const Case cases[] = {
        {"not connected", std::nullopt, "None", false},
        {"first line", "HomeNet\nsecond\n", "HomeNet", true},
        {"None first", "None\nHomeNet\n", "None", false},
        {"empty output", "", "None", false},
        {"tab inside the SSID", "Home\tNet\n", "HomeNet", true},
        {"line over 127 characters", longLine + "\n", longLine.substr(0, 127),
         true},
        // Noncharacters, which sd-bus refuses in a string, read as U+FFFD.
        {"U+FDD0 in the SSID", "Caf\xEF\xB7\x90\n", "Caf\uFFFD", true},
        {"U+10FFFF as the SSID", "\xF4\x8F\xBF\xBF\n", "\uFFFD", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removing a missing file returns false without throwing, so the first case needs no
        // check.
        fs::remove(simulation / "output.status");
        if (c.output)
        {
            writeFile(simulation / "output.status", *c.output);
        }
        EXPECT_EQ(managedProperties(), (json{{"AutoConnect", false},
                                             {"SSID", c.ssid},
                                             {"Status", c.status}}));
        EXPECT_EQ(property("SSID"), c.ssid);
        EXPECT_EQ(property("Status"), c.status);
    }
}

TEST_F(SandboxWifiTest, ConnectGetIpAndDisconnectDriveTheScript)
{
    // The signature ssb carries the SSID, the key and getIp, here false.
    wifiCall("Connect", {"ssb", "KelvoLab", "lab-passphrase-2024", "false"});
    // Unlike GetIp, Connect is not relied on to have finished when it replies, so Status is
    // polled.
    EXPECT_TRUE(waitUntil([] { return property("Status") == true; }));
    EXPECT_EQ(property("SSID"), "KelvoLab");

    wifiCall("GetIp");
    // GetIp returned only once the script had ended.
    EXPECT_EQ(readFile(simulation / "address"), "192.168.77.20\n");

    wifiCall("Disconnect");
    EXPECT_TRUE(waitUntil([] { return property("Status") == false; }));
    EXPECT_EQ(property("SSID"), "None");

    // Connect and the status reads log nothing.
    EXPECT_TRUE(waitUntil(
        [&]
        {
            // Only GetIp and Disconnect log anything, so the daemon's whole journal must be
            // exactly these two lines.
            return journalMessages(daemon->pid()) ==
                   Args{"Wifi getIp", "Wifi disconnect initiated"};
        }))
        << testing::PrintToString(journalMessages(daemon->pid()));
    // Every script the daemon started must have been reaped.
    EXPECT_TRUE(
        waitUntil([&] { return zombieChildren(daemon->pid()).empty(); }));
}

TEST_F(SandboxWifiTest, ScanReturnsTheLinesSplitAndCleaned)
{
    // The script's default scan list.
    EXPECT_EQ(wifiCall("Scan")["data"][0],
              (json{"KelvoLab", "Kelvo Guest", "Office-5G"}));

    writeFile(simulation / "output.scan",
              "Home\tNet\n\n" + std::string(200, 'w') + "\nCaf\xE9\n");
    // "Home\tNet" loses its tab. The empty line stays as "". The 200 w's are split into 127 and
    // 73, rather than cut as the status line is. The last line's invalid byte comes back as
    // U+FFFD.
    EXPECT_EQ(wifiCall("Scan")["data"][0],
              (json{"HomeNet", "", std::string(127, 'w'), std::string(73, 'w'),
                    "Caf\xEF\xBF\xBD"}));

    // Noncharacters, which sd-bus refuses in a string, read as U+FFFD and
    // the other entries stay.
    writeFile(simulation / "output.scan",
              "Lab\xEF\xBF\xBE\nOffice\n\xF0\x9F\xBF\xBF\xEF\xB7\xAF\n");
    EXPECT_EQ(wifiCall("Scan")["data"][0],
              (json{"Lab\uFFFD", "Office", "\uFFFD\uFFFD"}));

    writeFile(simulation / "output.scan", "");
    // Empty output gives an empty array, not one empty string.
    EXPECT_EQ(wifiCall("Scan")["data"][0], json::array());

    EXPECT_TRUE(waitUntil(
        [&]
        {
            // Each of the four Scan calls logs one message.
            return journalMessages(daemon->pid(), {"Wifi scanning initiated"})
                       .size() == 4;
        }));
}

TEST_F(SandboxWifiTest, ConnectHandsHostileTextsOverUnchanged)
{
    // The texts mix quotes, $(...), backticks, ';', '&', spaces and newlines. The script must
    // receive each text as one unchanged argument, and none of the touch commands may run.
    const std::string ssid =
        "My Net 'one' \"two\" $(touch /tmp/injected-ssid) "
        "`touch /tmp/injected-ssid-bq`; touch /tmp/injected-ssid-semi\nline";
    const std::string key =
        " k e y $(touch /tmp/injected-key) `touch /tmp/injected-key-bq`;"
        "touch /tmp/injected-key-semi & \n";
    // Earlier calls, such as the status reads at start-up, are already in the log, so only calls
    // after this count are compared.
    const auto before = scriptCalls().size();

    wifiCall("Connect", {"ssb", ssid, key, "true"});

    ASSERT_TRUE(waitUntil([&] { return scriptCalls().size() > before; }));
    const auto calls = scriptCalls();
    // getIp true adds "-i" after the key.
    EXPECT_EQ(std::vector<Args>(calls.begin() + static_cast<long>(before),
                                calls.end()),
              (std::vector<Args>{{"connect", "-s", ssid, "-k", key, "-i"}}));
    for (const auto* suffix :
         {"ssid", "ssid-bq", "ssid-semi", "key", "key-bq", "key-semi"})
    {
        EXPECT_FALSE(fs::exists(fs::path("/tmp/injected-") += suffix))
            << suffix;
    }
    // The connect script has ended and been reaped.
    EXPECT_TRUE(waitUntil([&] { return childrenOf(daemon->pid()).empty(); }));
}

TEST_F(SandboxWifiTest, AutoConnectSurvivesRestartsAndSignalsOnlyChanges)
{
    struct Step
    {
        bool value;
        bool filePresent;
    };
    // Repeated values check that setting the same value again keeps the file state. The file
    // exists only while AutoConnect is true.
    const Step steps[] = {{true, true},
                          {true, true},
                          {false, false},
                          {false, false},
                          {true, true}};
    for (const auto& step : steps)
    {
        setAutoConnect(step.value);
        EXPECT_EQ(fs::exists(stateFile), step.filePresent);
        EXPECT_EQ(property("AutoConnect"), step.value);
    }
    // The file holds a native-endian 4-byte 1, compared byte for byte.
    const std::uint32_t enabled = 1;
    EXPECT_EQ(
        readFile(stateFile),
        std::string(reinterpret_cast<const char*>(&enabled), sizeof(enabled)));

    const auto enable = "Enable WiFi Auto Connect after BMC reboot.";
    const auto disable = "Disable WiFi Auto Connect after BMC reboot.";
    const pid_t first = daemon->pid();
    EXPECT_TRUE(waitUntil(
        [&]
        {
            // Every set logs a message, repeats included: five sets give five lines, although only
            // three of them change the value.
            return journalMessages(first, {enable, disable}) ==
                   Args{enable, enable, disable, disable, enable};
        }))
        << testing::PrintToString(journalMessages(first, {enable, disable}));

    // Each instance announces false at once; the second then restores true.
    restart();
    EXPECT_EQ(property("AutoConnect"), true);
    EXPECT_EQ(managedProperties()["AutoConnect"], true);
    // Expected signals: InterfacesAdded(false) from the first daemon's start, then
    // PropertiesChanged for the three real changes (true, false, true), then
    // InterfacesAdded(false) and PropertiesChanged(true) from the restarted daemon restoring the
    // saved value.
    ASSERT_TRUE(waitUntil(client, [&] { return signals.size() >= 6; }));
    EXPECT_EQ(signals, (std::vector<std::pair<std::string, bool>>{
                           {"InterfacesAdded", false},
                           {"PropertiesChanged", true},
                           {"PropertiesChanged", false},
                           {"PropertiesChanged", true},
                           {"InterfacesAdded", false},
                           {"PropertiesChanged", true}}));

    // Clearing removes the file, so the next instance has nothing to restore and stays false.
    setAutoConnect(false);
    EXPECT_FALSE(fs::exists(stateFile));
    restart();
    EXPECT_EQ(property("AutoConnect"), false);
    EXPECT_FALSE(fs::exists(stateFile));
}

// A deny-by-default system bus of the test's own whose only policy is the
// Wi-Fi manager's installed policy file; stopped on destruction.
class PolicyOnlyBus
{
  public:
    // The default policy refuses every method call and every name ownership, while still letting
    // replies, errors and signals through. Apart from the bus's own interface, which clients need
    // to connect, only the included policy file can grant a call or the daemon's name.
    PolicyOnlyBus()
    {
        fs::create_directories(directory_);
        writeFile(directory_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + socket().string() +
                                               R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus"/>
  </policy>
  <include>)" + std::string(WIFI_DBUS_POLICY) +
                                               R"(</include>
</busconfig>
)");
        const std::string config =
            "--config-file=" + (directory_ / "bus.conf").string();
        // --nofork keeps dbus-daemon as the spawned process, so pid_ is the process the destructor
        // terminates.
        const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork",
                              "--nopidfile", "--nosyslog",   nullptr};
        // Its refusals go to a log beside its socket.
        const auto log = (directory_ / "bus.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // No spawn attributes are given, so the bus inherits the test's signal settings and
        // environment.
        const int result = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0)
        {
            throw std::system_error(result, std::generic_category(),
                                    "spawn dbus-daemon");
        }
    }
    PolicyOnlyBus(const PolicyOnlyBus&) = delete;
    PolicyOnlyBus& operator=(const PolicyOnlyBus&) = delete;
    ~PolicyOnlyBus()
    {
        // The bus is terminated and reaped before its directory, which holds the socket and the
        // log, is removed.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        fs::remove_all(directory_);
    }

    fs::path socket() const { return directory_ / "socket"; }
    std::string address() const { return "unix:path=" + socket().string(); }

  private:
    // A fixed path, so only one PolicyOnlyBus can exist at a time.
    fs::path directory_ = "/tmp/wifi-policy-bus";
    pid_t pid_ = -1;
};

TEST_F(SandboxWifiTest, ThePolicyAdmitsRootAndAdministratorsOnly)
{
    // The bus looks group members up in the user database when it reads
    // the policy: the administrator exists before it starts.
    if (runCommand({"getent", "group", "priv-admin"}).status != 0)
    {
        // The group and user are created only once. Later runs find them through getent and id.
        ASSERT_EQ(runCommand({"groupadd", "--system", "priv-admin"}).status, 0);
    }
    if (runCommand({"id", "wifi-test-admin"}).status != 0)
    {
        ASSERT_EQ(runCommand({"useradd", "--system", "--no-create-home",
                              "--groups", "priv-admin", "wifi-test-admin"})
                      .status,
                  0);
    }
    auto idOf = [](const std::string& option)
    {
        auto out = runCommand({"id", option, "wifi-test-admin"}).out;
        // Keeps the first line of id's output, the number without its newline.
        return out.substr(0, out.find('\n'));
    };
    const std::string adminUid = idOf("-u");
    const std::string adminGid = idOf("-g");

    PolicyOnlyBus policyBus;
    // The socket's appearance means dbus-daemon is listening.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(policyBus.socket()); }));
    // The daemon's system bus is redirected to the policy-only bus.
    Daemon underPolicy({"DBUS_STARTER_BUS_TYPE=system",
                        "DBUS_SYSTEM_BUS_ADDRESS=" + policyBus.address()});
    auto policyClient = bus::Bus::openAddress(policyBus.address());
    ASSERT_TRUE(waitUntil(
        [&] { return ownerPid(policyClient, busName) == underPolicy.pid(); }))
        << underPolicy.output();

    // setpriv options: --clear-groups drops supplementary groups, while --init-groups loads them
    // from the user database, which includes priv-admin.
    const Args nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
    const Args admin{"--reuid=" + adminUid, "--regid=" + adminGid,
                     "--init-groups"};
    const Args readSsid{"org.freedesktop.DBus.Properties", "Get", "ss",
                        interface, "SSID"};
    const Args scan{interface, "Scan"};
    const Args writeAutoConnect{"org.freedesktop.DBus.Properties",
                                "Set",
                                "ssv",
                                interface,
                                "AutoConnect",
                                "b",
                                "false"};
    Args adminWithCapability = admin;
    adminWithCapability.insert(
        adminWithCapability.end(),
        {"--inh-caps=+sys_admin", "--ambient-caps=+sys_admin"});
    struct Case
    {
        std::string what;
        Args identity; // setpriv options; none: root
        Args call;
        bool allowed;
    };
    const Case cases[] = {
        {"root scans", {}, scan, true},
        {"nobody reads (refused by the bus)", nobody, readSsid, false},
        {"an administrator reads", admin, readSsid, true},
        {"root writes AutoConnect", {}, writeAutoConnect, true},
        // Methods and writes are privileged: sd-bus grants them to callers
        // of the daemon's own user only, since it does not trust
        // capabilities it can only read from /proc.
        {"an administrator without capabilities scans", admin, scan, false},
        {"an administrator holding CAP_SYS_ADMIN scans", adminWithCapability,
         scan, false},
        {"an administrator writes AutoConnect", admin, writeAutoConnect, false},
    };
    for (const auto& c : cases)
    {
        Args argv;
        if (!c.identity.empty())
        {
            argv.emplace_back("setpriv");
            argv.insert(argv.end(), c.identity.begin(), c.identity.end());
        }
        argv.insert(argv.end(), {"busctl", "--address=" + policyBus.address(),
                                 "call", busName, path});
        argv.insert(argv.end(), c.call.begin(), c.call.end());
        const auto result = runCommand(argv);
        // busctl exits with status 0 only when the call went through; its error output explains a
        // refusal.
        EXPECT_EQ(result.status == 0, c.allowed)
            << c.what << ": " << result.err;
    }
}

TEST_F(SandboxWifiTest, ASecondInstanceEndsWithTheNameRequestError)
{
    Daemon second;
    // The new instance exits with status 1 because the name is already held.
    EXPECT_EQ(second.waitForExit(std::chrono::seconds(20)), 1);
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // the prefix.
    EXPECT_EQ(second.output().rfind("kelvo_bmc_wifi_manager: "
                                    "sd_bus_request_name: ",
                                    0),
              0u)
        << second.output();
    // The first daemon keeps the name.
    EXPECT_EQ(ownerPid(client, busName), daemon->pid());
}

TEST_F(SandboxWifiTest, LosingTheBusEndsTheDaemonWithTheProcessingError)
{
    // Held by pointer so the bus can be destroyed partway through the test.
    auto privateBus = std::make_unique<testing_support::PrivateBusDaemon>();
    Daemon onPrivateBus({"DBUS_STARTER_BUS_TYPE=system",
                         "DBUS_SYSTEM_BUS_ADDRESS=" + privateBus->address()});
    auto privateClient = privateBus->connect();
    ASSERT_TRUE(waitUntil(
        [&] { return ownerPid(privateClient, busName) == onPrivateBus.pid(); }))
        << onPrivateBus.output();

    // Destroying the private bus drops the daemon's connection.
    privateBus.reset();
    EXPECT_EQ(onPrivateBus.waitForExit(std::chrono::seconds(20)), 1);
    EXPECT_EQ(onPrivateBus.output().rfind("kelvo_bmc_wifi_manager: "
                                          "sd_bus_process discard: ",
                                          0),
              0u)
        << onPrivateBus.output();
}

TEST_F(SandboxWifiTest, AHangingStatusScriptFailsTheReadAndServingGoesOn)
{
    // With hang.status present, the status script does not finish on its own.
    writeFile(simulation / "hang.status", "");
    // busctl's default time-out, 25 s, outlasts the script's limit.
    const auto read = runCommand({"busctl", "--system", "get-property", busName,
                                  path, interface, "Status"});
    EXPECT_NE(read.status, 0);
    EXPECT_NE(read.err.find("script timed out"), std::string::npos) << read.err;
    // The hung script was killed and reaped.
    EXPECT_TRUE(childrenOf(daemon->pid()).empty());

    fs::remove(simulation / "hang.status");
    EXPECT_EQ(property("SSID"), "None");
    // Once the control is removed, status reads work again and Scan returns the 3 default entries.
    EXPECT_EQ(wifiCall("Scan")["data"][0].size(), 3u);
}

TEST_F(SandboxWifiTest, ASlowOrHungStatusScriptAtStartUpStillGetsTheName)
{
    // Start-up runs the status script twice, for SSID and Status; the bus
    // drops connections still unauthenticated after 30 s.
    const std::pair<std::string, std::string> controls[] = {
        {"delay.status", "16"},
        {"hang.status", ""},
    };
    for (const auto& [control, content] : controls)
    {
        SCOPED_TRACE(control);
        writeFile(simulation / control, content);
        // The deadline is 90 s instead of the default 10, because start-up itself runs the slow or
        // hung status script twice.
        restart(std::chrono::seconds(90));
        fs::remove(simulation / control);
        EXPECT_EQ(property("SSID"), "None");
        EXPECT_EQ(property("Status"), false);
    }
}

TEST_F(SandboxWifiTest, HugeOrEndlessOutputLeavesTheDaemonSmallAndServing)
{
    struct Case
    {
        std::string name;
        std::string control; // output.<command> or repeat.<command>
        std::string content;
        std::string rest; // what every Scan entry after the first holds
    };
    const Case cases[] = {
        {"1 MB of empty lines", "output",
         "HomeNet\n" + std::string(1'000'000, '\n'), ""},
        {"5 MB of empty lines", "output",
         "HomeNet\n" + std::string(5'000'000, '\n'), ""},
        {"endless lines", "repeat", "HomeNet\n", "HomeNet"},
    };
    // Limits: 8 MiB of peak resident memory for the daemon, and 1 MiB for the marshalled Scan
    // entries.
    constexpr std::size_t peakLimit = 8 * 1024 * 1024;
    constexpr std::size_t replyLimit = 1024 * 1024;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto* command : {"status", "scan"})
        {
            // The same control is written for both status and scan, so SSID, Status and Scan all
            // read the oversized output.
            writeFile(simulation / (c.control + "." + command), c.content);
        }
        EXPECT_EQ(property("SSID"), "HomeNet");
        EXPECT_EQ(property("Status"), true);

        const auto entries =
            wifiCall("Scan")["data"][0].get<std::vector<std::string>>();
        ASSERT_GT(entries.size(), 1u);
        EXPECT_EQ(entries.front(), "HomeNet");
        // Every entry after the first must equal `rest`: "" for the empty-line cases, "HomeNet"
        // for endless output.
        EXPECT_EQ(std::count(entries.begin() + 1, entries.end(), c.rest),
                  static_cast<long>(entries.size() - 1));
        // Marshalled, each string is a 4-byte length, its bytes and a zero
        // byte, padded to 4.
        std::size_t replySize = 0;
        for (const auto& entry : entries)
        {
            // Example: "HomeNet" takes 4 + 7 + 1 = 12 bytes, already a multiple of 4; "" takes 5,
            // padded to 8.
            replySize += (4 + entry.size() + 1 + 3) / 4 * 4;
        }
        EXPECT_LE(replySize, replyLimit);

        // Under qemu-user the peak is mostly the emulator's own.
        if (!runsUnderAddressSanitizer(daemon->pid()) &&
            armhfBuild() == nullptr)
        {
            // VmHWM is reported in kB, so multiplying by 1024 gives bytes.
            EXPECT_LE(statusField(daemon->pid(), "VmHWM") * 1024, peakLimit);
        }
        EXPECT_EQ(ownerPid(client, busName), daemon->pid());
        EXPECT_TRUE(
            waitUntil([&] { return childrenOf(daemon->pid()).empty(); }));
        for (const auto* command : {"status", "scan"})
        {
            fs::remove(simulation / (c.control + "." + command));
        }
    }
    if (armhfBuild() != nullptr)
    {
        // The skip comes after every other check has run, and marks the armhf run as skipped.
        GTEST_SKIP() << "all but the peak memory checked: under qemu-user "
                        "the daemon's peak is mostly the emulator's";
    }
}

TEST_F(SandboxWifiTest, ALeftoverTemporaryFileIsGoneAfterARestart)
{
    setAutoConnect(true);
    const std::string saved = readFile(stateFile);
    // What a save killed between creating and renaming its file leaves.
    const auto leftover = stateDirectory / "autoconnect.k9Xq2Z";
    writeFile(leftover, saved);

    restart();
    EXPECT_FALSE(fs::exists(leftover));
    // The restart must leave the real file's content unchanged.
    EXPECT_EQ(readFile(stateFile), saved);
    EXPECT_EQ(property("AutoConnect"), true);
}

TEST_F(SandboxWifiTest, AConnectOrDisconnectThatCannotStartLogsWhyAsAnError)
{
    const fs::path script = "/usr/bin/bmc_wifi_manager.sh";
    struct Case
    {
        std::string name;
        std::string member;
        std::function<void(bus::Message&)> appendArguments;
        fs::perms scriptPermissions;
        std::string message;
    };
    // One argument may hold at most 128 KiB: more than busctl itself could
    // be started with, so this client calls.
    const std::string longSsid(200 * 1024, 's');
    const Case cases[] = {
        {"an SSID too long for exec", "Connect",
         [&](bus::Message& m) { m.append(longSsid, std::string(), false); },
         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
         "Wifi connect: cannot start /usr/bin/bmc_wifi_manager.sh: "
         "Argument list too long"},
        {"a script without execute permission", "Disconnect",
         [](bus::Message&) {}, fs::perms::owner_read | fs::perms::owner_write,
         "Wifi disconnect: cannot start /usr/bin/bmc_wifi_manager.sh: "
         "Permission denied"},
    };
    // The original permissions are restored right after each call, so later cases and tests can
    // run the script.
    const auto permissions = fs::status(script).permissions();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = scriptCalls().size();
        fs::permissions(script, c.scriptPermissions);
        auto call = client.newMethodCall(busName, path, interface, c.member);
        c.appendArguments(call);
        // The method replies without an error even though the script could not start.
        EXPECT_NO_THROW(client.call(call));
        fs::permissions(script, permissions);

        EXPECT_TRUE(waitUntil(
            [&]
            {
                for (const auto& entry :
                     journalEntries({"_PID=" + std::to_string(daemon->pid()),
                                     "MESSAGE=" + c.message}))
                {
                    // The loop returns on the first matching entry, and priority 3 is syslog's
                    // error level.
                    return entry["PRIORITY"] == "3";
                }
                return false;
            }))
            << c.name;
        // An unchanged call log shows the script never ran.
        EXPECT_EQ(scriptCalls().size(), before);
    }
}

} // namespace
