// The Wi-Fi manager's cost as ratios against references taken in the same
// run, inside the sandbox with the sandbox's own daemon:
// - a Status read over D-Bus against the status script run alone by this
//   client, and against the same read of a bare sd-bus service in C of the
//   same shape (bare_wifi_service); an AutoConnect read against the bare
//   service's and against a Ping of the daemon;
// - resident and private memory after start-up and the stripped binary,
//   against the bare service's.
// The status script is replaced by a trivial one ("echo None") so that what
// the daemon adds to it shows. Reads are interleaved, medians reported.
//   sandbox/run --build DIR -- DIR/bench/wifi/wifi_manager_bench
#include "figure.hpp"
#include "support/process.hpp"
#include "wifi_config.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The process environment, handed unchanged to each spawned child.
extern char** environ;

namespace
{

namespace config = kelvo::wifi::config;
using testing_support::privateMemory;
using testing_support::statusField;

// Both the daemon and the bare service are read under this interface at config::objectPath.
constexpr auto interface = "xyz.openbmc_project.Network.WifiManager";
constexpr auto bareName = "xyz.openbmc_project.KelvoBmcWifi.BareReference";
// Samples kept per measure; the loop adds 20 warm-up rounds on top.
constexpr int rounds = 1000;

void check(int r, const char* what)
{
    // Negative means failure, carrying minus the errno; callers convert pipe2's -1 and
    // posix_spawn's positive error into this form first.
    if (r < 0)
    {
        throw std::runtime_error(std::string(what) + ": " + std::to_string(-r));
    }
}

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next line runs; a failed open writes nothing and reports nothing.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

long fileSize(const char* path)
{
    struct stat info
    {
    };
    // -1 when stat fails; main prints it as-is.
    return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

class Client
{
  public:
    // The benchmark's own system-bus connection, so every call below goes through the bus daemon
    // like any outside client.
    Client() { check(sd_bus_open_system(&bus_), "sd_bus_open_system"); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { sd_bus_flush_close_unref(bus_); }

    // Calls and drops the reply; false on an error reply.
    bool call(const char* destination, const char* path, const char* iface,
              const char* member, const char* types = nullptr,
              const char* first = nullptr, const char* second = nullptr)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // With types null no arguments are sent; first and second are used only as the "ss" pair
        // of Properties.Get.
        const int r =
            types ? sd_bus_call_method(bus_, destination, path, iface, member,
                                       &error, &reply, types, first, second)
                  : sd_bus_call_method(bus_, destination, path, iface, member,
                                       &error, &reply, nullptr);
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return r >= 0;
    }

    bool getProperty(const char* destination, const char* property)
    {
        // The reply's value is dropped, so only the round trip is timed.
        return call(destination, config::objectPath,
                    "org.freedesktop.DBus.Properties", "Get", "ss", interface,
                    property);
    }

    pid_t ownerPid(const char* name)
    {
        sd_bus_creds* creds = nullptr;
        pid_t pid = -1;
        // Stays -1 when the name has no owner or its credentials can't be read; callers compare
        // against that.
        if (sd_bus_get_name_creds(bus_, name, SD_BUS_CREDS_PID, &creds) >= 0)
        {
            sd_bus_creds_get_pid(creds, &pid);
        }
        sd_bus_creds_unref(creds);
        return pid;
    }

    void reloadBusConfig()
    {
        // Makes the bus daemon read the policy file just written.
        call("org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus", "ReloadConfig");
    }

  private:
    sd_bus* bus_ = nullptr;
};

// The status script run alone, as the daemon runs it: started with its
// output on a pipe, read to the end, waited for.
void runScriptAlone()
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 below gives it a stdout copy without
    // that flag, so the script still writes into the pipe.
    check(pipe2(fds, O_CLOEXEC) == 0 ? 0 : -errno, "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(config::scriptPath),
                    const_cast<char*>("status"), nullptr};
    pid_t pid = -1;
    const int r =
        posix_spawn(&pid, config::scriptPath, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read never sees end of file while
    // this process still holds a writer.
    close(fds[1]);
    // posix_spawn returns a positive error number, negated here to fit check().
    check(-r, "posix_spawn");
    char buffer[4096];
    // Draining to end of file keeps the script from blocking on a full pipe, as the daemon's
    // reading would.
    while (read(fds[0], buffer, sizeof(buffer)) > 0)
    {
    }
    close(fds[0]);
    // Reaping each child keeps 1020 rounds from leaving zombies.
    waitpid(pid, nullptr, 0);
}

// The bare reference service, running while this lives.
class BareService
{
  public:
    explicit BareService(Client& client)
    {
        // Lets root own and call the reference's name on the sandbox's bus.
        writeFile("/run/sandbox/dbus.d/bare-wifi-reference.conf",
                  std::string(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <policy user="root">
    <allow own=")") + bareName +
                      R"("/>
    <allow send_destination=")" +
                      bareName + R"("/>
  </policy>
</busconfig>
)");
        client.reloadBusConfig();
        char* argv[] = {const_cast<char*>(BARE_SERVICE),
                        const_cast<char*>(config::scriptPath),
                        const_cast<char*>(bareName), nullptr};
        check(
            -posix_spawn(&pid_, BARE_SERVICE, nullptr, nullptr, argv, environ),
            "spawn bare service");
        // Polls up to 500 × 10 ms, about 5 s, and waits for ownership by this child's pid, not
        // just any owner of the name.
        for (int i = 0; i < 500 && client.ownerPid(bareName) != pid_; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (client.ownerPid(bareName) != pid_)
        {
            throw std::runtime_error("the bare service did not start");
        }
    }
    BareService(const BareService&) = delete;
    BareService& operator=(const BareService&) = delete;
    ~BareService()
    {
        // Stops and reaps the child, so the reference service ends with this object.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    pid_t pid() const noexcept { return pid_; }

  private:
    pid_t pid_ = -1;
};

// One timed operation; microseconds gathers its post-warm-up samples in round order.
struct Measure
{
    const char* name;
    std::function<void()> run;
    std::vector<double> microseconds{};
};

double median(std::vector<double> values)
{
    // Sorts its own copy; with an even count it takes the upper middle: 1000 samples give index
    // 500, the 501st smallest.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    try
    {
        Client client;
        const pid_t daemon = client.ownerPid(config::busName);
        if (daemon <= 0)
        {
            throw std::runtime_error("the Wi-Fi manager is not running");
        }
        BareService bare(client);
        // Memory is read once the bare service owns its name, before the script is swapped and
        // before any timed read; the figures are printed as kB.
        const std::size_t daemonRss = statusField(daemon, "VmRSS");
        const std::size_t bareRss = statusField(bare.pid(), "VmRSS");
        const std::size_t daemonPrivate = privateMemory(daemon);
        const std::size_t barePrivate = privateMemory(bare.pid());

        // Swapped after the memory figures; the bare service was given the same path, so it, the
        // daemon and runScriptAlone all run this trivial script.
        writeFile(config::scriptPath, "#!/bin/sh\necho None\n");
        // This order fixes the indices the ratios use: 0 script, 1 daemon Status, 2 bare Status, 3
        // daemon AutoConnect, 4 bare AutoConnect, 5 Ping. Reordering means updating every
        // medians[] index below.
        std::vector<Measure> measures{
            {"script alone", [] { runScriptAlone(); }},
            {"daemon Status read",
             [&] { client.getProperty(config::busName, "Status"); }},
            {"bare service Status read",
             [&] { client.getProperty(bareName, "Status"); }},
            {"daemon AutoConnect read",
             [&] { client.getProperty(config::busName, "AutoConnect"); }},
            {"bare service AutoConnect read",
             [&] { client.getProperty(bareName, "AutoConnect"); }},
            {"daemon Ping",
             [&]
             {
                 client.call(config::busName, config::objectPath,
                             "org.freedesktop.DBus.Peer", "Ping");
             }},
        };
        // Each round runs all six measures in turn, so drift in the system touches them alike;
        // 1020 rounds minus 20 dropped leave 1000 samples each.
        for (int round = 0; round < rounds + 20; ++round)
        {
            for (auto& m : measures)
            {
                const auto start = std::chrono::steady_clock::now();
                m.run();
                // A double-based microsecond duration keeps fractions, such as 153.7 us.
                const std::chrono::duration<double, std::micro> took =
                    std::chrono::steady_clock::now() - start;
                if (round >= 20) // warm-up rounds are dropped
                {
                    m.microseconds.push_back(took.count());
                }
            }
        }

        std::printf("medians of %d interleaved rounds:\n", rounds);
        std::vector<double> medians;
        for (const auto& m : measures)
        {
            medians.push_back(median(m.microseconds));
            std::printf("  %-30s %8.1f us\n", m.name, medians.back());
        }
        // Above 1 means the daemon adds time, for example 300 us against 200 us prints 1.500.
        std::printf("Status read / script alone:           %.3f\n",
                    medians[1] / medians[0]);
        std::printf("Status read / bare service's:         %.3f\n",
                    medians[1] / medians[2]);
        std::printf("AutoConnect read / bare service's:    %.3f\n",
                    medians[3] / medians[4]);
        std::printf("AutoConnect read / Ping:              %.3f\n",
                    medians[3] / medians[5]);
        std::printf("resident memory after start-up:       %zu kB / %zu kB "
                    "= %.3f\n",
                    daemonRss, bareRss,
                    static_cast<double>(daemonRss) / bareRss);
        std::printf("private memory after start-up:        %zu kB / %zu kB "
                    "= %.3f\n",
                    daemonPrivate, barePrivate,
                    static_cast<double>(daemonPrivate) / barePrivate);
        bench::printFigure("Wi-Fi Status read", medians[1], "us",
                           "status script run alone", medians[0]);
        bench::printFigure("Wi-Fi Status read", medians[1], "us",
                           "bare C service's Status read", medians[2]);
        bench::printFigure("Wi-Fi AutoConnect read", medians[3], "us",
                           "bare C service's AutoConnect read", medians[4]);
        bench::printFigure("Wi-Fi AutoConnect read", medians[3], "us",
                           "Ping of the Wi-Fi manager", medians[5]);
        bench::printFigure("Wi-Fi manager resident memory", daemonRss, "KiB",
                           "bare C service's", bareRss);
        bench::printFigure("Wi-Fi manager private memory", daemonPrivate, "KiB",
                           "bare C service's", barePrivate);
        // Either size is -1 when its file can't be stat'ed, which then prints a negative ratio.
        const long daemonSize = fileSize(DAEMON_STRIPPED);
        const long bareSize = fileSize(BARE_SERVICE_STRIPPED);
        std::printf("stripped binary:                      %ld B / %ld B "
                    "= %.3f\n",
                    daemonSize, bareSize,
                    static_cast<double>(daemonSize) / bareSize);
        return 0;
    }
    catch (const std::exception& e)
    {
        // Unwinding out of the try block has already run ~BareService, once constructed, stopping
        // the reference service before exit code 1.
        std::fprintf(stderr, "wifi_manager_bench: %s\n", e.what());
        return 1;
    }
}
