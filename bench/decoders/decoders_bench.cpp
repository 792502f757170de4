// Throughput of the record decoders: every decoder of a family run on one
// record counts as one record. The goal for SPD records is at least ten
// million a second on one core, so that decoding never matters next to the
// D-Bus calls that publish the texts. Each family is weighed against a byte
// sum of the same records, the least that reading them costs.
//   build/bench/decoders/decoders_bench
#include "decoders/hdd.hpp"
#include "decoders/pci.hpp"
#include "decoders/spd.hpp"
#include "decoders/test_fixtures/ddr3_spd.hpp"
#include "figure.hpp"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using SpdRecord = std::array<uint8_t, 256>;

// A DDR4 RDIMM of 32 GB (two ranks of 8 Gb x4 dies, ECC) and a 256 GB AEP
// module, beside the real DDR3 module, so that every device type's paths run.
SpdRecord ddr4Record()
{
    // The record starts value-initialised, so every byte not set below reads as zero to the
    // decoders. Only the listed offsets and the part-number span carry data.
    SpdRecord spd{};
    spd[1] = 0x11;
    spd[2] = 0x0C;
    spd[3] = 0x01;
    spd[4] = 0x85;
    spd[11] = 0x03;
    spd[12] = 0x08;
    spd[13] = 0x0B;
    spd[117] = 0x80;
    spd[118] = 0xCE;
    spd[122] = 0x31;
    spd[125] = 0x7C;
    constexpr std::string_view part = "M393A4K40CB2-CTD    ";
    // The part number is 20 characters, space-padded, and is copied into bytes 128 to 147. Copying
    // a string_view writes no terminating zero.
    std::copy(part.begin(), part.end(), spd.begin() + 128);
    return spd;
}

SpdRecord aepRecord()
{
    SpdRecord spd{};
    spd[1] = 0x11;
    spd[2] = 0x0D;
    spd[3] = 0x01;
    spd[11] = 0x0B;
    spd[117] = 0x80;
    spd[118] = 0x89;
    spd[178] = 0x10;
    spd[180] = 0x49;
    spd[181] = 0x0B;
    constexpr std::string_view part = "NMA1XXD256GPS       ";
    // Same span as the DDR4 record: 13 characters plus 7 spaces land in bytes 128 to 147.
    std::copy(part.begin(), part.end(), spd.begin() + 128);
    return spd;
}

std::array<SpdRecord, 3> spdRecordSet()
{
    // Each call builds a fresh array. The benchmarks call this once, before their timed loop, so
    // building the records is never timed.
    return {decoders::test_fixtures::hynixDdr3SoDimmSpd, ddr4Record(),
            aepRecord()};
}

// The reference: each record's bytes, a whole record in one iteration, as
// the decoders' loop takes them.
template <typename Records>
void byteSums(benchmark::State& state, const Records& records, size_t length)
{
    // Walks the records round-robin, one record per iteration. With three records, iterations 0,
    // 1, 2, 3 take records 0, 1, 2, 0.
    size_t next = 0;
    for (auto _ : state)
    {
        const auto& record = records[next];
        // Wraps to 0 after the last record with a comparison, leaving no modulo in the timed loop.
        next = next + 1 == records.size() ? 0 : next + 1;
        // The compiler must assume the bytes behind this pointer may have changed. Without that,
        // the sum of constant data could be computed once and hoisted out of the loop.
        benchmark::DoNotOptimize(record.data());
        // SPD passes spdMinRecordSize and PCI its whole record size. Disk passes SIZE_MAX, so min
        // picks each vector's own length: 32 bytes for the SSD record, 25 for the other.
        const size_t size = std::min<size_t>(length, record.size());
        unsigned sum =
            std::accumulate(record.begin(), record.begin() + size, 0U);
        benchmark::DoNotOptimize(sum);
    }
    // One item per iteration makes items_per_second the records per second, which RateCollector
    // reads for both sides of a comparison.
    state.SetItemsProcessed(state.iterations());
}

void spdRecords(benchmark::State& state)
{
    const auto records = spdRecordSet();
    // One buffer serves all nine decoders, each overwriting it. The DoNotOptimize after each call
    // keeps that write from being discarded as dead before the next decoder overwrites the buffer.
    std::array<char, decoders::spdTextSize> text{};
    size_t next = 0;
    for (auto _ : state)
    {
        const uint8_t* spd = records[next].data();
        next = next + 1 == records.size() ? 0 : next + 1;
        oem_dimm_spd_get_manufacturer_name(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_part_number(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_serial_number(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_memory_capacity(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_type(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_revision(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_memory_nominal_votage(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_memory_bus_width(spd, text.data());
        benchmark::DoNotOptimize(text);
        oem_dimm_spd_get_memory_ranks(spd, text.data());
        benchmark::DoNotOptimize(text);
    }
    // One item counts a whole record, not each of the nine decoder calls, matching byteSums.
    state.SetItemsProcessed(state.iterations());
}
// The registered name "spdRecords" is the key RateCollector stores and comparisons looks up, so
// renaming one needs the other.
BENCHMARK(spdRecords);

void spdByteSums(benchmark::State& state)
{
    // The temporary set lives until byteSums returns, so the records outlast its loop.
    byteSums(state, spdRecordSet(), decoders::spdMinRecordSize);
}
BENCHMARK(spdByteSums);

using PciRecord = std::array<uint8_t, decoders::pciRecordSize>;

// A named GPU, a device of another vendor, an NVIDIA device without name.
constexpr auto pciRecordSet = std::to_array<PciRecord>({
    {0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12, 0xA2, 0x01, 0x03, 0x10},
    {0x80, 0x86, 0x15, 0x72, 0x80, 0x86, 0x00, 0x01, 0x05, 0x03, 0x08},
    {0x10, 0xDE, 0x22, 0x36, 0x10, 0xDE, 0x14, 0x82, 0x0A, 0x02, 0x04},
});

void pciRecords(benchmark::State& state)
{
    // pciRecordSet is constexpr and is referenced here, not copied.
    const auto& records = pciRecordSet;
    // Two decoders write a pair of texts, into first and second. The other three write only first.
    std::array<char, decoders::pciTextSize> first{};
    std::array<char, decoders::pciTextSize> second{};
    size_t next = 0;
    for (auto _ : state)
    {
        const uint8_t* record = records[next].data();
        next = next + 1 == records.size() ? 0 : next + 1;
        get_pci_vendorid_device_id(record, first.data(), second.data());
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        get_pci_board_subsystem_vendorID(record, first.data(), second.data());
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        get_pci_board_port(record, first.data());
        benchmark::DoNotOptimize(first);
        get_pci_board_speed(record, first.data());
        benchmark::DoNotOptimize(first);
        get_pci_board_port_width(record, first.data());
        benchmark::DoNotOptimize(first);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pciRecords);

void pciByteSums(benchmark::State& state)
{
    // Both the length and each array's size are pciRecordSize, so every PCI byte is summed.
    byteSums(state, pciRecordSet, decoders::pciRecordSize);
}
BENCHMARK(pciByteSums);

// The layout is port byte, model length, model bytes, size length, size bytes. For example, (1,
// "ST4000NM000A-2HZ100", "4TB") gives 1, 19, nineteen model bytes, 3, then "4TB": 25 bytes.
std::vector<uint8_t> diskRecord(uint8_t port, std::string_view model,
                                std::string_view size)
{
    // The braces pick the initializer_list constructor, giving the two bytes port and length, not
    // a count-and-value vector.
    std::vector<uint8_t> record{port, static_cast<uint8_t>(model.size())};
    record.insert(record.end(), model.begin(), model.end());
    record.push_back(static_cast<uint8_t>(size.size()));
    record.insert(record.end(), size.begin(), size.end());
    return record;
}

std::array<std::vector<uint8_t>, 2> diskRecordSet()
{
    return {diskRecord(0, "Samsung SSD 870 EVO 1TB", "1000GB"),
            diskRecord(1, "ST4000NM000A-2HZ100", "4TB")};
}

void diskRecords(benchmark::State& state)
{
    const auto records = diskRecordSet();
    std::array<char, decoders::hddModelMaxLength + 1> model{};
    std::array<char, decoders::hddSizeMaxLength + 1> size{};
    size_t next = 0;
    for (auto _ : state)
    {
        const uint8_t* record = records[next].data();
        next = next + 1 == records.size() ? 0 : next + 1;
        // get_hdd_port writes into the model buffer, which parse_hdd_info then overwrites, so one
        // buffer serves both.
        get_hdd_port(record, model.data());
        benchmark::DoNotOptimize(model);
        parse_hdd_info(record, model.data(), size.data());
        benchmark::DoNotOptimize(model);
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(diskRecords);

void diskByteSums(benchmark::State& state)
{
    // SIZE_MAX disables the cap, so each disk record is summed whole.
    byteSums(state, diskRecordSet(), SIZE_MAX);
}
BENCHMARK(diskByteSums);

// The console report, with each benchmark's records per second kept.
class RateCollector : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The normal console table prints first; the rates are only collected beside it.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // Runs whose benchmark never called SetItemsProcessed have no such counter and are
            // passed over.
            const auto rate = run.counters.find("items_per_second");
            // Only iteration runs are kept, so aggregates from repetitions are not stored. A later
            // run with the same name overwrites the earlier rate.
            if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
            {
                rates[run.benchmark_name()] = rate->second.value;
            }
        }
    }

    // Filled during RunSpecifiedBenchmarks and read by main only after it returns.
    std::map<std::string, double> rates;
};

struct Comparison
{
    const char* candidate;
    const char* reference;
    const char* figure;
    const char* referenceFigure;
};

// The candidate and reference strings must equal the registered benchmark names exactly.
constexpr auto comparisons = std::to_array<Comparison>({
    {"spdRecords", "spdByteSums", "SPD records decoded (nine decoders)",
     "byte sum of the same records' bytes 0-181"},
    {"pciRecords", "pciByteSums", "PCI records decoded (five decoders)",
     "byte sum of the same records"},
    {"diskRecords", "diskByteSums", "disk records decoded (two decoders)",
     "byte sum of the same records"},
});

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any argument the library did not consume, before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    RateCollector reporter;
    // Passing the collector replaces the default reporter. Its base class still prints the usual
    // console output.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Comparison& c : comparisons)
    {
        const auto candidate = reporter.rates.find(c.candidate);
        const auto reference = reporter.rates.find(c.reference);
        // When a filter runs only one side of a pair, or neither, that pair prints no figure.
        if (candidate != reporter.rates.end() &&
            reference != reporter.rates.end())
        {
            // No ratio argument is passed, so the ratio is the candidate rate over the reference
            // rate.
            bench::printFigure(c.figure, candidate->second, "records/s",
                               c.referenceFigure, reference->second);
        }
    }
    return 0;
}
