// Command 0x77. Input: the request, in a block of its exact size.
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decideDimmPresence(request);
    // A request needs three bytes, with byte 0 and byte 1 each 0 or 1 and byte 2 zero; anything
    // else must be rejected with 0xC9.
    const bool wellFormed =
        size >= 3 && request[0] <= 1 && request[1] <= 1 && request[2] == 0;
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        fuzz::require(!wellFormed && rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(wellFormed);
    const auto& report = std::get<ipmi::DimmReport>(decision);
    // The DIMM number is 2 × byte 0 + byte 1, so it lies in 0..3; for example, {1, 0, 0} reports
    // DIMM 2.
    fuzz::require(report.dimm == 2 * request[0] + request[1]);
    // The record is the request's bytes from byte 3 on, zero past its end.
    for (size_t k = 0; k < report.spd.size(); ++k)
    {
        fuzz::require(report.spd[k] ==
                      (3 + k < size ? request[3 + k] : uint8_t{0}));
    }

    const std::string path =
        "/system/chassis/motherboard/dimm" + std::to_string(report.dimm);
    const std::string prettyName = "DIMM_" + std::to_string(report.dimm);
    // The object is then built from the decoded SPD record. Its path and PrettyName must both
    // carry that DIMM number, as in dimm2 and DIMM_2.
    const auto objects =
        ipmi::getObjectMap(prettyName, path, report.spd.data(), true);
    const auto& interfaces = fuzz::checkedObject(objects, path);
    fuzz::require(
        interfaces.at("xyz.openbmc_project.Inventory.Item").at("PrettyName") ==
        ipmi::PropertyValue(prettyName));
    fuzz::require(
        interfaces.contains("xyz.openbmc_project.Inventory.Decorator.Asset"));
    return 0;
}
