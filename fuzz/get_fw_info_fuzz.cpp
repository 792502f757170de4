// Command 0x7D. Input: the request as a text() (see checks.hpp), then the
// start of a release file, in a block of its exact size.
#include "bios/get_fw_info.hpp"
#include "checks.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader input(data, size);
    const std::string requestText = input.text();
    const std::vector<uint8_t> request(requestText.begin(), requestText.end());
    const auto checked = ipmi::checkFirmwareInfoRequest(request);
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&checked))
    {
        const ipmi_ret_t expected = request.size() != 1 ? 0xC7 : 0xC9;
        fuzz::require(rejection->completionCode == expected);
        fuzz::require(request.size() != 1 || request[0] > 1);
        return 0;
    }
    fuzz::require(request.size() == 1 && request[0] <= 1);
    const auto component = std::get<ipmi::FirmwareComponent>(checked);
    fuzz::require(static_cast<uint8_t>(component) == request[0]);

    // The version answered: what follows the first key, within the text's
    // first zero byte and the component's length.
    const size_t maxLength = component == ipmi::FirmwareComponent::bmc ? 12 : 9;
    const std::vector<uint8_t> fileBytes = input.remaining();
    const std::string_view file(reinterpret_cast<const char*>(fileBytes.data()),
                                fileBytes.size());
    const std::string version = ipmi::findVersion(file, maxLength);
    fuzz::require(version.size() <= maxLength);
    fuzz::require(version.find('\0') == std::string::npos);
    const std::string_view text = file.substr(0, file.find('\0'));
    const size_t key = text.find("VERSION_ID=");
    if (key == std::string_view::npos)
    {
        fuzz::require(version.empty());
        return 0;
    }
    const std::string_view value = text.substr(key + 11);
    fuzz::require(value.substr(0, version.size()) == version);
    fuzz::require(version.size() == std::min(value.size(), maxLength));
    return 0;
}
