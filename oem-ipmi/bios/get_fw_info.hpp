#pragma once

#include "frame/reporting.hpp"
#include "ipmid/api.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ipmi
{

// Command 0x7D: the BIOS asks for the version of a management-side firmware.

enum class FirmwareComponent : uint8_t
{
    bmc = 0,  // version from os-release, at most 12 characters
    cpld = 1, // version from cpld-release, at most 9 characters
};

// Checks a request: a length other than 1 is refused with 0xC7, a component
// byte other than 0 or 1 with 0xC9. Never throws.
std::variant<Rejection, FirmwareComponent>
checkFirmwareInfoRequest(std::span<const uint8_t> request);

// The value after the first "VERSION_ID=" in `fileStart` (a plain substring
// search, not anchored to a line, up to the first zero byte), cut at
// `maxLength` characters and ending early at a zero byte or at the end of
// `fileStart`; nothing is trimmed. Empty when there is no such key.
std::string findVersion(std::string_view fileStart, size_t maxLength);

// The component's version from its release file in `releaseDir`, read from
// the file's first 300 bytes. Empty when the file cannot be opened or holds
// no key there; std::nullopt when reading it fails (a directory of that
// name, say). Throws only std::bad_alloc, or std::out_of_range for a value
// that is no FirmwareComponent.
std::optional<std::string>
readFirmwareVersion(const std::filesystem::path& releaseDir,
                    FirmwareComponent component);

// The handler: answers the version's characters, without a terminator, from
// the release files of the built-in release directory; 0xFF on a read error.
ipmi_ret_t ipmiOEMBIOSGetFWInfo(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                                ipmi_request_t request,
                                ipmi_response_t response,
                                ipmi_data_len_t dataLength,
                                ipmi_context_t context);

} // namespace ipmi
