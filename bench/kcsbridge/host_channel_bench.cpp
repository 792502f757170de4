// The host's channel against D-Bus alone, inside the sandbox with its own
// bridge and IPMI daemon, interleaved so that both see the same machine:
// - one request that the daemon answers at once (netfn 0x3A, command 0x81:
//   the catch-all's 0xC1) through the KCS bridge's socket, against the same
//   request as a D-Bus execute call: the bridge's hop;
// - the clean-boot scenario's requests, in boot order, through the host's
//   channel, against the same requests as execute calls, the D-Bus round
//   trips that a BMC cannot avoid (goal: within 1.1x).
// Both as ratios of medians. HOST_BOOT_REQUESTS names the scenario's
// requests as bench/kcsbridge/scenario-requests writes them.
//   sandbox/run --build DIR --no-wifi -- DIR/bench/kcsbridge/host_channel_bench
#include "bus/bus.hpp"
#include "dummy_socket_client.hpp"
#include "figure.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace
{

using dummy_socket::DummySocketClient;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t oemNetfn = 0x3A;
constexpr int requestPairs = 4000;
constexpr int bootPairs = 101;

struct Request
{
    uint8_t cmd;
    Bytes data;
};

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2,
                     samples.end());
    return samples[samples.size() / 2];
}

uint8_t throughChannel(DummySocketClient& session, const Request& request)
{
    return session
        .exchange({.netfn = oemNetfn,
                   .lun = 0,
                   .cmd = request.cmd,
                   .targetCmd = 0,
                   .data = request.data})
        .completionCode;
}

uint8_t overDBus(bus::Bus& bus, const Request& request)
{
    auto call = bus.newMethodCall("xyz.openbmc_project.Ipmi.Host",
                                  "/xyz/openbmc_project/Ipmi",
                                  "xyz.openbmc_project.Ipmi.Server", "execute");
    call.append(oemNetfn, uint8_t{0}, request.cmd, request.data,
                std::map<std::string, std::variant<int32_t>>{});
    auto reply = bus.call(call);
    auto [netfn, lun, cmd, cc, data] =
        reply.read<std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, Bytes>>();
    return cc;
}

std::vector<Request> bootRequests()
{
    const char* path = std::getenv("HOST_BOOT_REQUESTS");
    if (path == nullptr)
    {
        throw std::runtime_error("HOST_BOOT_REQUESTS is not set");
    }
    std::ifstream file(path);
    if (!file)
    {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    std::vector<Request> requests;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream bytes(line);
        Bytes parsed;
        for (unsigned value = 0; bytes >> std::hex >> value;)
        {
            parsed.push_back(static_cast<uint8_t>(value));
        }
        if (!parsed.empty())
        {
            requests.push_back(
                {parsed[0], Bytes(parsed.begin() + 1, parsed.end())});
        }
    }
    return requests;
}

void requestThroughChannel(benchmark::State& state)
{
    auto bus = bus::Bus::openSystem();
    DummySocketClient session;
    const Request noOp{0x81, {}};
    for (int i = 0; i < 200; ++i)
    {
        overDBus(bus, noOp);
        throughChannel(session, noOp);
    }
    for (auto _ : state)
    {
        std::vector<double> direct;
        std::vector<double> channel;
        for (int i = 0; i < requestPairs; ++i)
        {
            const auto start = Clock::now();
            overDBus(bus, noOp);
            const auto middle = Clock::now();
            throughChannel(session, noOp);
            const auto end = Clock::now();
            direct.push_back(microseconds(middle - start));
            channel.push_back(microseconds(end - middle));
        }
        const double directMedian = median(direct);
        const double channelMedian = median(channel);
        state.counters["execute_us"] = directMedian;
        state.counters["channel_us"] = channelMedian;
        bench::printFigure(
            "request through the host channel (bridge)", channelMedian, "us",
            "the same request as a D-Bus execute call", directMedian);
    }
    session.sayBye();
}
BENCHMARK(requestThroughChannel)->Iterations(1)->Unit(benchmark::kMillisecond);

void cleanBootThroughChannel(benchmark::State& state)
{
    const auto requests = bootRequests();
    auto bus = bus::Bus::openSystem();
    DummySocketClient session;
    // Both paths reach the same handlers with the same answers.
    for (const auto& request : requests)
    {
        if (throughChannel(session, request) != overDBus(bus, request))
        {
            state.SkipWithError("the host channel answered otherwise");
            return;
        }
    }
    for (auto _ : state)
    {
        std::vector<double> direct;
        std::vector<double> channel;
        for (int i = 0; i < bootPairs; ++i)
        {
            const auto start = Clock::now();
            for (const auto& request : requests)
            {
                overDBus(bus, request);
            }
            const auto middle = Clock::now();
            for (const auto& request : requests)
            {
                throughChannel(session, request);
            }
            const auto end = Clock::now();
            direct.push_back(microseconds(middle - start));
            channel.push_back(microseconds(end - middle));
        }
        const double directMedian = median(direct);
        const double channelMedian = median(channel);
        state.counters["requests"] = static_cast<double>(requests.size());
        state.counters["execute_us"] = directMedian;
        state.counters["channel_us"] = channelMedian;
        bench::printFigure("clean-boot (" + std::to_string(requests.size()) +
                               " requests) through the host channel",
                           channelMedian, "us",
                           "its requests as D-Bus execute calls", directMedian);
    }
    session.sayBye();
}
BENCHMARK(cleanBootThroughChannel)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
