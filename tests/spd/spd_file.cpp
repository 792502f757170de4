/*
 * Parses the text format of SPD record files into comment lines and bytes, and turns a record into
 * inventory property texts. parseSpdText walks the text line by line, collecting '#' lines until
 * the first data line and handing every later line to readDataLine. readDataLine appends exactly
 * 16 bytes per line and insists that each line's offset equals the count of bytes read so far.
 * readSpdFile loads a whole file and parses it under its path, so errors name the file and line.
 * inventoryTexts runs six field decoders over one shared buffer after checking that the record is
 * long enough.
 */
#include "spd_file.hpp"

#include "decoders/spd.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace spd_records
{
namespace
{

constexpr size_t bytesPerLine = 16;

// Every parse error goes through here, giving messages such as "rec.spd:3: offset is not the next
// one".
[[noreturn]] void fail(std::string_view name, size_t line,
                       const std::string& what)
{
    throw std::runtime_error(std::string(name) + ":" + std::to_string(line) +
                             ": " + what);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
           (c >= 'A' && c <= 'F');
}

// The value of `digits`, all hexadecimal, or nothing.
std::optional<unsigned> hexValue(std::string_view digits)
{
    unsigned value = 0;
    const auto* end = digits.data() + digits.size();
    // from_chars stops at the first non-digit, so last != end rejects trailing text such as the x
    // of "0x10", and an out-of-range value sets error; the all_of check makes every character a
    // hex digit. E.g. "1A" gives 26.
    const auto [last, error] = std::from_chars(digits.data(), end, value, 16);
    if (digits.empty() || error != std::errc{} || last != end ||
        !std::all_of(digits.begin(), digits.end(), isHexDigit))
    {
        return std::nullopt;
    }
    return value;
}

void readDataLine(std::string_view line, size_t number, std::string_view name,
                  SpdFile& file)
{
    const auto colon = line.find(':');
    const auto offset = colon == std::string_view::npos
                            ? std::nullopt
                            : hexValue(line.substr(0, colon));
    // colon < 2 requires at least two offset digits, so "0:" is refused while "010:" is accepted
    // as 16.
    if (!offset || colon < 2)
    {
        fail(name, number, "expected OFFSET: and 16 bytes");
    }
    // Offsets must be consecutive from 0: the second line has to say 10 (16) because 16 bytes have
    // been read by then.
    if (*offset != file.bytes.size())
    {
        fail(name, number, "offset is not the next one");
    }
    std::string_view rest = line.substr(colon + 1);
    for (size_t i = 0; i < bytesPerLine; ++i)
    {
        // Each byte is a space followed by two hex digits, and three characters are consumed per
        // byte.
        if (rest.size() < 3 || rest[0] != ' ')
        {
            fail(name, number, "expected 16 bytes");
        }
        const auto byte = hexValue(rest.substr(1, 2));
        if (!byte)
        {
            fail(name, number, "a byte is not two hexadecimal digits");
        }
        file.bytes.push_back(static_cast<uint8_t>(*byte));
        rest.remove_prefix(3);
    }
    // Anything after the sixteenth byte, even a trailing space or carriage return, fails the line.
    if (!rest.empty())
    {
        fail(name, number, "more than 16 bytes");
    }
}

} // namespace

SpdFile parseSpdText(std::string_view text, std::string_view name)
{
    SpdFile file;
    size_t number = 0;
    bool inData = false;
    while (!text.empty())
    {
        // Lines split on '\n'; a final newline ends the loop without an empty extra line, while a
        // blank line anywhere is treated as a data line and fails.
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size()
                                                         : end + 1);
        ++number;
        // Comment lines count only before the first data line, so a later '#' line reaches
        // readDataLine and is rejected; either "# " or a bare "#" is stripped.
        if (!inData && line.starts_with('#'))
        {
            file.comments.emplace_back(
                line.substr(line.starts_with("# ") ? 2 : 1));
            continue;
        }
        inData = true;
        readDataLine(line, number, name, file);
    }
    // A header with no data is an error, reported at the last line number.
    if (file.bytes.empty())
    {
        fail(name, number, "no data lines");
    }
    return file;
}

SpdFile readSpdFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in)
    {
        throw std::runtime_error(path.string() + ": cannot be read");
    }
    // The whole file is read into memory so that the same parser handles files and test strings.
    std::ostringstream text;
    text << in.rdbuf();
    return parseSpdText(text.str(), path.string());
}

std::vector<std::string> inventoryTexts(const std::vector<uint8_t>& record)
{
    using Decoder = void (*)(const uint8_t*, char*);
    struct Field
    {
        const char* property;
        Decoder decode;
    };
    constexpr std::array fields{
        Field{"Manufacturer", oem_dimm_spd_get_manufacturer_name},
        Field{"PartNumber", oem_dimm_spd_get_part_number},
        Field{"SerialNumber", oem_dimm_spd_get_serial_number},
        Field{"CustomField1", oem_dimm_spd_get_memory_capacity},
        Field{"CustomField2", oem_dimm_spd_get_type},
        Field{"Version", oem_dimm_spd_get_revision},
    };
    // Checked before any decoder runs, since the decoders receive only a raw pointer and no
    // length.
    if (record.size() < decoders::spdMinRecordSize)
    {
        throw std::runtime_error("the record is shorter than the " +
                                 std::to_string(decoders::spdMinRecordSize) +
                                 " bytes the decoders read");
    }
    std::vector<std::string> texts;
    // One zero-initialised buffer is handed to each decoder in turn, and its text is copied into a
    // string right after each call, in the order of fields.
    std::array<char, decoders::spdTextSize> text{};
    for (const Field& field : fields)
    {
        field.decode(record.data(), text.data());
        texts.push_back(std::string(field.property) + ": " + text.data());
    }
    return texts;
}

} // namespace spd_records
