// Input: an SPD record; bytes past its end read as zero, as the inventory
// command pads a short record. What follows the record's bytes is a text
// for trim_string.
#include "checks.hpp"
#include "decoders/spd.hpp"

#include <array>
#include <string>

namespace
{

using Decoder = void (*)(const uint8_t*, char*);

// The decoders whose texts the inventory publishes, from one buffer of the
// size their header promises to fit.
constexpr auto inventoryDecoders = std::to_array<Decoder>({
    oem_dimm_spd_get_manufacturer_name,
    oem_dimm_spd_get_part_number,
    oem_dimm_spd_get_serial_number,
    oem_dimm_spd_get_memory_capacity,
    oem_dimm_spd_get_type,
    oem_dimm_spd_get_revision,
});

constexpr auto otherDecoders = std::to_array<Decoder>({
    oem_dimm_spd_get_memory_nominal_votage,
    oem_dimm_spd_get_memory_bus_width,
    oem_dimm_spd_get_memory_ranks,
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto spd = fuzz::exactCopy(data, size, decoders::spdMinRecordSize);

    fuzz::TextBuffer inventoryText(decoders::spdInventoryTextSize);
    for (const Decoder decoder : inventoryDecoders)
    {
        decoder(spd.data(), inventoryText.data());
        fuzz::require(inventoryText.length() < decoders::spdInventoryTextSize);
    }
    fuzz::TextBuffer text(decoders::spdTextSize);
    for (const Decoder decoder : otherDecoders)
    {
        decoder(spd.data(), text.data());
        fuzz::require(text.length() < decoders::spdTextSize);
    }

    if (size > decoders::spdMinRecordSize)
    {
        // trim_string drops white space at both ends and nothing else.
        std::vector<char> text(data + decoders::spdMinRecordSize, data + size);
        text.push_back('\0');
        const std::string before(text.data());
        fuzz::require(trim_string(text.data()) == text.data());
        const std::string after(text.data());
        const size_t first = before.find_first_not_of(" \t\n\v\f\r");
        if (first == std::string::npos)
        {
            fuzz::require(after.empty());
        }
        else
        {
            const size_t last = before.find_last_not_of(" \t\n\v\f\r");
            fuzz::require(after == before.substr(first, last - first + 1));
        }
    }
    return 0;
}
