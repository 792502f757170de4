#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace spd_records
{

// An SPD record file of scenarios/spd: comment lines starting with '#', then
// lines "OFFSET: B0 ... B15" (hexadecimal, consecutive from 0). The last
// comment lines, "Property: text" each, are the inventory texts expected of
// the record.
struct SpdFile
{
    // The comment lines without their "# ".
    std::vector<std::string> comments;
    std::vector<uint8_t> bytes;
};

// Reads and checks `path`; throws std::runtime_error naming the file and the
// line when it does not follow the format.
SpdFile readSpdFile(const std::filesystem::path& path);

// Parses the text of such a file; `name` is used in error messages.
SpdFile parseSpdText(std::string_view text, std::string_view name);

// The six texts the DIMM inventory object publishes for a record, as
// "Property: text" lines in the order of a file's header. Throws
// std::runtime_error for a record shorter than the decoders read.
std::vector<std::string> inventoryTexts(const std::vector<uint8_t>& record);

} // namespace spd_records
