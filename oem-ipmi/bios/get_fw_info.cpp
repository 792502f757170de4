/*
 * Answers the version of one firmware component that the BIOS asks for. checkFirmwareInfoRequest()
 * turns the single request byte into a FirmwareComponent. readFirmwareVersion() opens that
 * component's release file, reads its first bytes and passes them to findVersion(), which cuts the
 * value to the component's length limit. The handler copies the resulting characters into the
 * response. A file that is missing is answered as an empty version with success; only a read error
 * becomes 0xFF.
 */
#include "bios/get_fw_info.hpp"

#include "frame/completion_codes.hpp"
#include "frame/request.hpp"
#include "oem_config.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSGetFWInfo";

constexpr std::string_view versionKey = "VERSION_ID=";
// Only the start of a release file is searched for the key.
constexpr size_t readLimit = 300;

// Indexed by the FirmwareComponent value, so the order of the entries must follow the enumeration.
struct ReleaseFile
{
    const char* name;
    size_t maxVersionLength;
};

// The array's size is also the bound checked against the request byte, so adding an entry widens
// the accepted range.
constexpr std::array<ReleaseFile, 2> releaseFiles{{
    {"os-release", 12},  // FirmwareComponent::bmc
    {"cpld-release", 9}, // FirmwareComponent::cpld
}};

// Closes the file on every return, the std::nullopt one included.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

std::variant<Rejection, FirmwareComponent>
checkFirmwareInfoRequest(std::span<const uint8_t> request)
{
    if (request.size() != 1)
    {
        return Rejection{ccReqDataLenInvalid, "Invalid Data Length"};
    }
    // For example, a byte of 2 is refused with 0xC9.
    if (request[0] >= releaseFiles.size())
    {
        return Rejection{ccParmOutOfRange, "Parameter out of range"};
    }
    return static_cast<FirmwareComponent>(request[0]);
}

// Example: for "NAME=x\nVERSION_ID=2.14.0-dev\n" with a limit of 12, the value after the key is
// "2.14.0-dev\n", 11 characters, so the newline is kept.
std::string findVersion(std::string_view fileStart, size_t maxLength)
{
    // Searched as a C string: the text ends at its first zero byte, and so
    // does the value.
    const auto text = fileStart.substr(0, fileStart.find('\0'));
    const auto key = text.find(versionKey);
    if (key == std::string_view::npos)
    {
        return {};
    }
    // substr() clamps both the start and the length, so a key at the very end of the text gives an
    // empty value.
    return std::string(text.substr(key + versionKey.size(), maxLength));
}

std::optional<std::string>
readFirmwareVersion(const std::filesystem::path& releaseDir,
                    FirmwareComponent component)
{
    // at() throws std::out_of_range for a value outside the two known components.
    const auto& release = releaseFiles.at(static_cast<size_t>(component));
    const File file(std::fopen((releaseDir / release.name).c_str(), "r"));
    if (!file)
    {
        // A missing or unopenable file is not an error: the handler answers success with no
        // version bytes.
        return std::string{};
    }
    // Zero-filled, but only the count bytes actually read are searched, so a short file ends the
    // text where its bytes end.
    std::array<char, readLimit> start{};
    const size_t count = std::fread(start.data(), 1, start.size(), file.get());
    // ferror() separates a failed read from simply reaching the end of a short file.
    if (std::ferror(file.get()) != 0)
    {
        return std::nullopt;
    }
    return findVersion({start.data(), count}, release.maxVersionLength);
}

ipmi_ret_t ipmiOEMBIOSGetFWInfo(ipmi_netfn_t, ipmi_cmd_t,
                                ipmi_request_t request,
                                ipmi_response_t response,
                                ipmi_data_len_t dataLength, ipmi_context_t)
{
    const auto checked =
        checkFirmwareInfoRequest(requestBytes(request, *dataLength));
    *dataLength = 0;
    if (const auto* rejection = std::get_if<Rejection>(&checked))
    {
        return reject(handlerName, *rejection);
    }
    const auto version = readFirmwareVersion(
        config::releaseDir, std::get<FirmwareComponent>(checked));
    if (!version)
    {
        return reject(handlerName,
                      {ccOperationFailed, "Unable to read version file"});
    }
    // At most 12 characters, the bmc limit, are copied. No terminator is added.
    std::memcpy(response, version->data(), version->size());
    *dataLength = version->size();
    return ccSuccess;
}

} // namespace ipmi
