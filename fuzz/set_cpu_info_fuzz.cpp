// Command 0x7C. Input: the request, in a block of its exact size.
#include "inventory/set_cpu_info.hpp"
#include "inventory_checks.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    // Byte 0 selects the CPU field; an empty request or a selector above 6 must be refused with
    // 0xC9.
    if (const auto rejection = ipmi::checkCpuInfoRequest(request))
    {
        fuzz::require((size == 0 || request[0] > 6) &&
                      rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(size > 0 && request[0] <= 6);

    const std::string path = "/system/chassis/motherboard/cpu0";
    // The bytes after the selector are passed with length size - 1, which is never negative here
    // because size > 0.
    const auto objects = ipmi::getCPUObjectMap(
        path, reinterpret_cast<const char*>(request.data()),
        static_cast<int>(size) - 1, true);
    const auto& interfaces = fuzz::checkedObject(objects, path);

    const uint8_t selector = request[0];
    const std::span<const uint8_t> value(request.begin() + 1, request.end());
    const auto cpuInfo =
        interfaces.find("xyz.openbmc_project.Inventory.Decorator.CPUInfo");
    // Selector 1 with no value byte, or selector 2 with other than four bytes, must leave out the
    // CPUInfo interface entirely. Otherwise that interface must hold exactly one text property.
    if ((selector == 1 && value.empty()) ||
        (selector == 2 && value.size() != 4))
    {
        fuzz::require(cpuInfo == interfaces.end());
        return 0;
    }
    fuzz::require(cpuInfo != interfaces.end() && cpuInfo->second.size() == 1);
    const auto* text =
        std::get_if<std::string>(&cpuInfo->second.begin()->second);
    fuzz::require(text != nullptr);
    if (selector == 1)
    {
        fuzz::require(*text == std::to_string(value[0]));
    }
    else if (selector == 2)
    {
        // The four bytes are printed last byte first in hex, so {0x78, 0x56, 0x34, 0x12} must give
        // "0x12345678". The 16 bytes hold those ten characters and the terminator.
        std::array<char, 16> expected{};
        std::snprintf(expected.data(), expected.size(), "0x%02X%02X%02X%02X",
                      value[3], value[2], value[1], value[0]);
        fuzz::require(*text == expected.data());
    }
    else if (value.size() > 24)
    {
        // Any other selector with more than 24 value bytes gives an empty text.
        fuzz::require(text->empty());
    }
    else
    {
        // Up to the first zero byte, through the repair of host bytes (which
        // the utf8 target checks against sd-bus).
        const std::string raw(value.begin(),
                              std::find(value.begin(), value.end(), 0));
        fuzz::require(*text == text::toValidUtf8(raw));
    }
    return 0;
}
