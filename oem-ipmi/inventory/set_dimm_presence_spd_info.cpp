/*
 * Handles the BIOS's report of an installed DIMM: decideDimmPresence checks the position bytes and
 * copies the SPD bytes into a fixed-size record, then updateInventory looks up the inventory
 * manager and sends the object that getObjectMap builds from the SPD decoders' texts. The same
 * updateInventory also publishes a DIMM as absent, with a null record and empty texts.
 */
#include "inventory/set_dimm_presence_spd_info.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "frame/request.hpp"
#include "inventory/inventory_decision.hpp"
#include "inventory/inventory_notification.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetDIMMPresenceSPDInfo";

constexpr size_t firstDigit = 0;
constexpr size_t secondDigit = 1;
constexpr size_t mustBeZero = 2;
constexpr size_t spdStart = 3;

// One decoder's text of `spd`.
std::string decoded(void (*decoder)(const uint8_t*, char*), const uint8_t* spd)
{
    // The buffer starts zeroed, so the result stops at the first zero byte the decoder leaves, and
    // is empty if the decoder writes nothing.
    std::array<char, decoders::spdTextSize> text{};
    decoder(spd, text.data());
    return text.data();
}

} // namespace

std::variant<Rejection, DimmReport>
decideDimmPresence(std::span<const uint8_t> request)
{
    // Byte 2 must be zero and each position digit 0 or 1, so only DIMMs 0 to 3 can be named; a
    // three-byte request passes with an empty SPD.
    if (request.size() < spdStart || request[firstDigit] > 1 ||
        request[secondDigit] > 1 || request[mustBeZero] != 0)
    {
        return parameterOutOfRange;
    }
    // Bytes 1 and 0 give DIMM 2 x 1 + 0 = 2; bytes 1 and 1 give DIMM 3.
    DimmReport report{2 * request[firstDigit] + request[secondDigit], {}};
    const auto spd = request.subspan(spdStart);
    // Copies at most the record's size: a short request leaves the rest of the record zero, and
    // bytes past the record are ignored.
    std::copy_n(spd.begin(), std::min(spd.size(), report.spd.size()),
                report.spd.begin());
    return report;
}

ObjectMap getObjectMap(const std::string& prettyName, const std::string& path,
                       const uint8_t* spd, bool present)
{
    // An absent DIMM gets the same property names as a present one, each holding an empty text.
    const std::string empty;
    PropertyMap asset{{"Manufacturer", empty},
                      {"PartNumber", empty},
                      {"SerialNumber", empty}};
    PropertyMap vendor{{"CustomField1", empty}, {"CustomField2", empty}};
    PropertyMap revision{{"Version", empty}};
    if (present)
    {
        asset = {
            {"Manufacturer", decoded(oem_dimm_spd_get_manufacturer_name, spd)},
            // The one text that carries host bytes.
            {"PartNumber",
             text::toValidUtf8(decoded(oem_dimm_spd_get_part_number, spd))},
            {"SerialNumber", decoded(oem_dimm_spd_get_serial_number, spd)},
        };
        vendor = {
            {"CustomField1", decoded(oem_dimm_spd_get_memory_capacity, spd)},
            {"CustomField2", decoded(oem_dimm_spd_get_type, spd)},
        };
        revision = {{"Version", decoded(oem_dimm_spd_get_revision, spd)}};
    }
    InterfaceMap interfaces{
        {"xyz.openbmc_project.Inventory.Item",
         {{"Present", present}, {"PrettyName", prettyName}}},
        {"xyz.openbmc_project.Inventory.Decorator.Asset", std::move(asset)},
        {"xyz.openbmc_project.Inventory.Decorator.VendorInformation",
         std::move(vendor)},
        {"xyz.openbmc_project.Inventory.Decorator.Revision",
         std::move(revision)},
        {"xyz.openbmc_project.Inventory.Decorator.Replaceable",
         {{"FieldReplaceable", true}}},
    };
    return {{bus::ObjectPath{path}, std::move(interfaces)}};
}

int updateInventory(bus::Bus& bus, int dimm, const uint8_t* spd, bool present)
{
    // 1. look the inventory manager up, 2. build the object,
    // 3. progress line and Notify.
    const auto service = inventoryService(bus);
    const auto number = std::to_string(dimm);
    const auto objects =
        getObjectMap("DIMM_" + number,
                     "/system/chassis/motherboard/dimm" + number, spd, present);
    // Notify's result becomes the return value: 0 when it was accepted, -1 when it failed and was
    // journalled.
    return notifyInventory(bus, service,
                           "Updating inventory properties for DIMM" + number,
                           objects)
               ? 0
               : -1;
}

ipmi_ret_t ipmiOEMBIOSSetDIMMPresenceSPDInfo(ipmi_netfn_t, ipmi_cmd_t,
                                             ipmi_request_t request,
                                             ipmi_response_t,
                                             ipmi_data_len_t dataLength,
                                             ipmi_context_t)
{
    const auto decision =
        decideDimmPresence(requestBytes(request, *dataLength));
    *dataLength = 0;
    if (const auto* rejection = std::get_if<Rejection>(&decision))
    {
        return reject(handlerName, *rejection);
    }
    const auto& report = std::get<DimmReport>(decision);
    // The record lives in the decision, which outlives the call; updateInventory's result is
    // ignored, so the answer stays 0x00.
    updateInventory(dbus, report.dimm, report.spd.data(), true);
    return ccSuccess;
}

} // namespace ipmi
