// Command 0x7F. Input: the request, in a block of its exact size.
#include "inventory/get_hdd_info.hpp"
#include "inventory_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decideHddInfo(request);

    // Controller, M, the model name, S, the size text.
    bool wellFormed = size > 9;
    if (wellFormed)
    {
        // Byte 1 is the model name's length, so the size text's length byte sits at index 2 plus
        // it. With 12 bytes and request[1] = 4 that is byte 6, which may be at most 5 so that 6 +
        // 1 + 5 stays within 12.
        const size_t sizeLength = 2 + size_t{request[1]};
        wellFormed = sizeLength < size &&
                     sizeLength + 1 + size_t{request[sizeLength]} <= size;
    }
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        fuzz::require(!wellFormed && rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(wellFormed);
    // A well-formed request for a controller above 1 is dropped; otherwise the object index must
    // equal byte 0.
    if (std::holds_alternative<ipmi::Dropped>(decision))
    {
        fuzz::require(request[0] > 1);
        return 0;
    }
    const int index = std::get<ipmi::ObjectIndex>(decision).index;
    fuzz::require(request[0] <= 1 && index == request[0]);

    const std::string path =
        "/system/chassis/motherboard/HDD_" + std::to_string(index);
    // The object is built from the request itself. checkedObject() then requires it to be present,
    // with every text going whole into a D-Bus string.
    const auto objects = ipmi::getHDDObjectMap("HDD_" + std::to_string(index),
                                               path, request.data(), true);
    const auto& interfaces = fuzz::checkedObject(objects, path);
    fuzz::require(
        interfaces.contains("xyz.openbmc_project.Inventory.HarddriveInfo"));
    return 0;
}
