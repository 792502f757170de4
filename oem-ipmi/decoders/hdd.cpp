#include "decoders/hdd.hpp"

#include "decoders/text_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace
{

// Indexed by the port code.
constexpr auto portNames = std::to_array<std::string_view>({"Sata", "sSata"});

// Copies the text of `length` bytes at `text`, cut at its first zero byte and
// at `limit` bytes, and terminates it.
void copyText(const uint8_t* text, size_t length, size_t limit,
              char* out) noexcept
{
    const auto* end = text + std::min(length, limit);
    const auto* stop = std::find(text, end, uint8_t{0});
    const auto copied = static_cast<size_t>(stop - text);
    std::memcpy(out, text, copied);
    out[copied] = '\0';
}

} // namespace

void get_hdd_port(const uint8_t* record, char* out)
{
    const uint8_t port = record[0];
    decoders::writeText(out,
                        port < portNames.size() ? portNames[port] : "Unknown");
}

void parse_hdd_info(const uint8_t* record, char* model, char* size)
{
    const size_t modelLength = record[1];
    copyText(record + 2, modelLength, decoders::hddModelMaxLength, model);
    const uint8_t* sizeField = record + 2 + modelLength;
    copyText(sizeField + 1, sizeField[0], decoders::hddSizeMaxLength, size);
}
