// Cost of the stand-in IPMI daemon's dispatch, measured inside the sandbox
// against the sandbox's own daemon: a request its handler answers at once
// (the OEM catch-all, 0xC1) against a Ping of the same daemon, interleaved
// so that both see the same machine. The ratio of the medians is what the
// execute path adds to a bare round trip.
//   sandbox/run --build DIR --no-wifi -- DIR/bench/ipmid/ipmid_dispatch_bench
#include "bus/bus.hpp"
#include "figure.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace
{

constexpr auto service = "xyz.openbmc_project.Ipmi.Host";
constexpr auto path = "/xyz/openbmc_project/Ipmi";
constexpr int pairs = 4000;

using Clock = std::chrono::steady_clock;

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

void ping(bus::Bus& bus)
{
    auto call =
        bus.newMethodCall(service, path, "org.freedesktop.DBus.Peer", "Ping");
    benchmark::DoNotOptimize(bus.call(call));
}

// netfn 0x3A, command 0x81: no handler of its own, so the catch-all answers.
void noOpRequest(bus::Bus& bus)
{
    auto call = bus.newMethodCall(service, path,
                                  "xyz.openbmc_project.Ipmi.Server", "execute");
    call.append(uint8_t{0x3A}, uint8_t{0}, uint8_t{0x81},
                std::vector<uint8_t>{},
                std::map<std::string, std::variant<int32_t>>{});
    benchmark::DoNotOptimize(bus.call(call));
}

void noOpRequestAgainstPing(benchmark::State& state)
{
    auto bus = bus::Bus::openSystem();
    for (int i = 0; i < 200; ++i)
    {
        ping(bus);
        noOpRequest(bus);
    }
    for (auto _ : state)
    {
        std::vector<double> pings;
        std::vector<double> requests;
        for (int i = 0; i < pairs; ++i)
        {
            auto start = Clock::now();
            ping(bus);
            auto middle = Clock::now();
            noOpRequest(bus);
            auto end = Clock::now();
            pings.push_back(microseconds(middle - start));
            requests.push_back(microseconds(end - middle));
        }
        const double pingMedian = median(pings);
        const double requestMedian = median(requests);
        state.counters["ping_us"] = pingMedian;
        state.counters["noop_us"] = requestMedian;
        state.counters["noop_per_ping"] = requestMedian / pingMedian;
        bench::printFigure("execute answered by the catch-all (0xC1)",
                           requestMedian, "us", "Ping of the IPMI daemon",
                           pingMedian);
    }
}
BENCHMARK(noOpRequestAgainstPing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
