// The stand-in IPMI daemon while thousands of ipmitool-socket clients end at
// once: the time a D-Bus execute request takes from the moment they close
// (goal: under 1 s for 2,000 clients), the time until the daemon's
// descriptor count is back where it was, and the daemon's resident memory
// per idle session. The request is weighed against the same request with no
// clients about.
//   sandbox/run --build DIR -- DIR/bench/ipmid_socket/ipmid_socket_bench
#include "dummy_socket_client.hpp"
#include "figure.hpp"
#include "support/process.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace dummy_socket;
using testing_support::openDescriptors;
using testing_support::statusField;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds requestGoal{1};

// Through the bridge to the daemon, whose OEM catch-all answers without
// calling anything else.
void requestThroughBridge(DummySocketClient& session)
{
    benchmark::DoNotOptimize(session.exchange(
        {.netfn = 0x3A, .lun = 0, .cmd = 0x81, .targetCmd = 0, .data = {}}));
}

// Polls until `pid` has `count` descriptors open; false after 60 s.
bool waitForDescriptors(pid_t pid, size_t count)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (openDescriptors(pid) != count)
    {
        if (Clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The median time of a request while no other client is connected.
double idleRequestSeconds(DummySocketClient& session)
{
    std::vector<double> seconds;
    for (int i = 0; i < 201; ++i)
    {
        const auto start = Clock::now();
        requestThroughBridge(session);
        seconds.push_back(
            std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2,
                     seconds.end());
    return seconds[seconds.size() / 2];
}

void requestWhileClientsEnd(benchmark::State& state)
{
    const auto clientCount = static_cast<size_t>(state.range(0));
    const pid_t pid = bridgePid();
    DummySocketClient session;
    requestThroughBridge(session);
    const size_t baseline = openDescriptors(pid);
    DescriptorLimit room(pid, baseline + clientCount + 100);
    const double idleRequest = idleRequestSeconds(session);

    double slowestRequest = 0;
    double slowestCleanUp = 0;
    double residentPerSession = 0;
    for (auto _ : state)
    {
        const size_t residentBefore = statusField(pid, "VmRSS");
        std::vector<DummySocketClient> clients;
        clients.reserve(clientCount);
        for (size_t i = 0; i < clientCount; ++i)
        {
            clients.emplace_back().exchange(probeRequest());
            // Half a frame, which the session has to hold.
            clients.back().sendBytes({0x2C, 0x00, 0x00});
        }
        if (!waitForDescriptors(pid, baseline + clientCount))
        {
            state.SkipWithError("the bridge did not take every client");
            return;
        }
        // The first round shows it; later ones reuse the freed heap.
        residentPerSession =
            std::max(residentPerSession,
                     1024.0 * (statusField(pid, "VmRSS") - residentBefore) /
                         clientCount);

        const auto start = Clock::now();
        clients.clear();
        requestThroughBridge(session);
        const std::chrono::duration<double> request = Clock::now() - start;
        state.SetIterationTime(request.count());
        if (!waitForDescriptors(pid, baseline))
        {
            state.SkipWithError("descriptors not back at the baseline");
            return;
        }
        const std::chrono::duration<double> cleanUp = Clock::now() - start;
        slowestRequest = std::max(slowestRequest, request.count());
        slowestCleanUp = std::max(slowestCleanUp, cleanUp.count());
    }
    state.counters["slowest_request_ms"] = slowestRequest * 1000;
    state.counters["descriptors_back_ms"] = slowestCleanUp * 1000;
    state.counters["rss_bytes_per_session"] = residentPerSession;
    bench::printFigure(
        "request through the bridge while " + std::to_string(clientCount) +
            " clients end (slowest of 3)",
        slowestRequest * 1000, "ms", "the same with no other clients (median)",
        idleRequest * 1000);
    if (slowestRequest > std::chrono::duration<double>(requestGoal).count())
    {
        state.SkipWithError("a request waited past the 1 s goal");
    }
}
BENCHMARK(requestWhileClientsEnd)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    raiseOwnDescriptorLimit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
