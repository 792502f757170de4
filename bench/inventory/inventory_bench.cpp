// Latency of the inventory commands through the IPMI daemon, against the
// D-Bus round trips that they cannot avoid, measured in the same run inside
// the sandbox:
//   0x77 (one DIMM)  vs  the request's own round trip + one GetObject + one
//                        Notify with the same object
//   0x76 00 (begin)  vs  the request's own round trip + eight GetObject +
//                        eight Notify with the same objects
// The request's own round trip is an execute of the same size that the
// provider answers without any call of its own (0x76 with a non-zero first
// byte). Each candidate and its baseline are timed in pairs of rounds; the
// figures are medians, the ratio the median of the pairs' ratios. Goal:
// within 1.2x.
//   sandbox/run --build DIR --no-wifi -- DIR/bench/inventory/inventory_bench
#include "bus/bus.hpp"
#include "figure.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"
#include "spd_records.hpp"
#include "support/ipmi_clients.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint8_t oemNetFn = 0x3A;

bus::Bus& systemBus()
{
    static bus::Bus bus = bus::Bus::openSystem();
    return bus;
}

// One execute call; the reply is not read (only waited for).
void execute(uint8_t cmd, const Bytes& data)
{
    auto call = systemBus().newMethodCall(
        "xyz.openbmc_project.Ipmi.Host", "/xyz/openbmc_project/Ipmi",
        "xyz.openbmc_project.Ipmi.Server", "execute");
    call.append(oemNetFn, uint8_t{0}, cmd, data,
                std::map<std::string, std::variant<int32_t>>{});
    systemBus().call(call);
}

void getObject()
{
    auto call = systemBus().newMethodCall("xyz.openbmc_project.ObjectMapper",
                                          "/xyz/openbmc_project/object_mapper",
                                          "xyz.openbmc_project.ObjectMapper",
                                          "GetObject");
    call.append(
        std::string("/xyz/openbmc_project/inventory"),
        std::vector<std::string>{"xyz.openbmc_project.Inventory.Manager"});
    systemBus().call(call);
}

void notify(const ipmi::ObjectMap& objects)
{
    auto call = systemBus().newMethodCall(
        "xyz.openbmc_project.Inventory.Manager",
        "/xyz/openbmc_project/inventory",
        "xyz.openbmc_project.Inventory.Manager", "Notify");
    call.append(objects);
    systemBus().call(call);
}

void resetServices()
{
    auto call = systemBus().newMethodCall(
        "xyz.openbmc_project.Settings", "/xyz/openbmc_project/test/control",
        "xyz.openbmc_project.Test.Control", "Reset");
    systemBus().call(call);
}

// Refuses to measure a command that does not answer 0x00.
void expectSuccess(uint8_t cmd, const Bytes& data)
{
    const auto reply = testing_support::ipmiExecute(oemNetFn, 0, cmd, data);
    if (reply.cc != 0x00)
    {
        throw std::runtime_error("command " + std::to_string(cmd) +
                                 " answered " + std::to_string(reply.cc));
    }
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& operation)
{
    const auto start = Clock::now();
    operation();
    return microseconds(Clock::now() - start);
}

// Times `candidate` and `baseline` in pairs of rounds, taking turns at going
// first, and prints their medians and the median of the pairs' ratios (a
// pair shares the machine's load of its moment).
void compare(const char* name, const std::function<void()>& candidate,
             const char* baselineName, const std::function<void()>& baseline,
             int rounds)
{
    std::vector<double> candidateTimes, baselineTimes, ratios;
    for (int round = 0; round < rounds; ++round)
    {
        // Keeps the stand-ins' call record short; not timed.
        if (round % 200 == 0)
        {
            resetServices();
        }
        double c = 0, b = 0;
        if (round % 2 == 0)
        {
            c = timed(candidate);
            b = timed(baseline);
        }
        else
        {
            b = timed(baseline);
            c = timed(candidate);
        }
        candidateTimes.push_back(c);
        baselineTimes.push_back(b);
        ratios.push_back(c / b);
    }
    const double ratio = median(ratios);
    std::printf("%-28s %9.1f us   bare round trips %9.1f us   ratio %.2f "
                "(goal 1.20: %s)\n",
                name, median(candidateTimes), median(baselineTimes), ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    bench::printFigure(name, median(candidateTimes), "us", baselineName,
                       median(baselineTimes), ratio);
}

} // namespace

int main()
try
{
    // SPD bytes 0-181 of a 32 GB DDR4 RDIMM, reported as DIMM 2.
    const Bytes spd = oem_test::ddr4Record("M393A4K40BB1-CRC    ");
    Bytes dimmRequest{1, 0, 0};
    dimmRequest.insert(dimmRequest.end(), spd.begin(), spd.end());
    // An end step of the same size: the request's round trip alone.
    Bytes sameSizeEnd(dimmRequest.size(), 0);
    sameSizeEnd[0] = 0x01;
    const Bytes begin{0x00};
    const Bytes end{0x01};

    expectSuccess(0x77, dimmRequest);
    expectSuccess(0x76, begin);
    expectSuccess(0x76, sameSizeEnd);

    const auto dimm = ipmi::getObjectMap(
        "DIMM_2", "/system/chassis/motherboard/dimm2", spd.data(), true);
    std::vector<ipmi::ObjectMap> absent;
    for (int n = 0; n < 4; ++n)
    {
        absent.push_back(ipmi::getObjectMap("DIMM_" + std::to_string(n),
                                            "/system/chassis/motherboard/dimm" +
                                                std::to_string(n),
                                            nullptr, false));
    }
    for (int n = 0; n < 2; ++n)
    {
        absent.push_back(ipmi::getPCIObjectMap(
            "PCI_" + std::to_string(n),
            "/system/chassis/motherboard/PCI_" + std::to_string(n), nullptr,
            false));
    }
    for (int n = 0; n < 2; ++n)
    {
        absent.push_back(ipmi::getHDDObjectMap(
            "HDD_" + std::to_string(n),
            "/system/chassis/motherboard/HDD_" + std::to_string(n), nullptr,
            false));
    }

    compare(
        "0x77 (one DIMM)", [&] { execute(0x77, dimmRequest); },
        "execute of its size + GetObject + Notify",
        [&]
        {
            execute(0x76, sameSizeEnd);
            getObject();
            notify(dimm);
        },
        3000);
    compare(
        "0x76 00 (begin, 8 objects)", [&] { execute(0x76, begin); },
        "execute + 8 x (GetObject + Notify)",
        [&]
        {
            execute(0x76, end);
            for (const auto& objects : absent)
            {
                getObject();
                notify(objects);
            }
        },
        1000);
    return 0;
}
catch (const std::exception& e)
{
    std::fprintf(stderr, "inventory_bench: %s\n", e.what());
    return 1;
}
