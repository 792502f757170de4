// Cost of the Wi-Fi manager, measured inside the sandbox against the
// sandbox's own daemon: its resident memory after start-up (reported in the
// context), a Status read over D-Bus, and the status script run alone by the
// same runner the daemon uses, so the difference is what D-Bus and the
// daemon add to the script.
//   sandbox/run --build DIR -- DIR/bench/wifi/wifi_manager_bench
#include "bus/bus.hpp"
#include "script_commands.hpp"
#include "script_runner.hpp"
#include "wifi_config.hpp"

#include <benchmark/benchmark.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{

namespace config = kelvo::wifi::config;

// The pid of the connection owning the Wi-Fi manager's name.
uint32_t daemonPid(bus::Bus& bus)
{
    auto owner =
        bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetNameOwner");
    owner.append(std::string(config::busName));
    const auto unique = bus.call(owner).read<std::string>();
    auto pid =
        bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    pid.append(unique);
    return bus.call(pid).read<uint32_t>();
}

// A field of /proc/<pid>/status such as "VmRSS:     1234 kB", as given.
std::string statusField(uint32_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.starts_with(name + ":"))
        {
            std::istringstream fields(line.substr(name.size() + 1));
            std::string value, unit;
            fields >> value >> unit;
            return value + " " + unit;
        }
    }
    return "unknown";
}

void statusReadOverDBus(benchmark::State& state)
{
    auto bus = bus::Bus::openSystem();
    for (auto _ : state)
    {
        auto get = bus.newMethodCall(config::busName, config::objectPath,
                                     "org.freedesktop.DBus.Properties", "Get");
        get.append(std::string("xyz.openbmc_project.Network.WifiManager"),
                   std::string("Status"));
        benchmark::DoNotOptimize(bus.call(get));
    }
}
BENCHMARK(statusReadOverDBus)->Unit(benchmark::kMillisecond);

void statusScriptAlone(benchmark::State& state)
{
    const kelvo::wifi::ScriptRunner runner(config::scriptPath);
    for (auto _ : state)
    {
        std::size_t entries = 0;
        runner.readOutput(kelvo::wifi::commands::status(),
                          [&entries](const std::string&) { ++entries; });
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(statusScriptAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Before any request: the memory the daemon holds after its start-up.
    auto bus = bus::Bus::openSystem();
    const auto pid = daemonPid(bus);
    benchmark::AddCustomContext("daemon VmRSS after start-up",
                                statusField(pid, "VmRSS"));
    benchmark::AddCustomContext("daemon VmHWM after start-up",
                                statusField(pid, "VmHWM"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
