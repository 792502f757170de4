/*
 * Turns a BIOS hard-drive record into an inventory update. decideHddInfo checks the record's
 * length fields and picks the drive object from its port byte. The handler then builds the HDD_<n>
 * object and hands it to the inventory manager over ipmi::dbus. Refused records answer their
 * rejection's completion code. Every other record answers 0x00 with no data, whether or not an
 * object was updated.
 */
#include "inventory/get_hdd_info.hpp"

#include "decoders/hdd.hpp"
#include "frame/dbus.hpp"
#include "frame/request.hpp"
#include "inventory/inventory_notification.hpp"
#include "text/utf8.hpp"

#include <array>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSGetHDDInfo";

constexpr size_t shortestRequest = 10;
constexpr size_t port = 0;
constexpr size_t modelLength = 1;
constexpr size_t modelStart = 2;

} // namespace

RecordDecision decideHddInfo(std::span<const uint8_t> request)
{
    if (request.size() < shortestRequest)
    {
        return parameterOutOfRange;
    }
    // The model text starts at byte 2 and is followed by the size's length byte. For example, 10
    // bytes with a model length of 3 put that byte at index 5: a size length of 4 ends exactly at
    // 10 and passes, while 5 is out of range.
    const size_t sizeLength = modelStart + request[modelLength];
    if (sizeLength >= request.size() ||
        sizeLength + 1 + request[sizeLength] > request.size())
    {
        return parameterOutOfRange;
    }
    // Only ports 0 and 1 map to objects; any other port is dropped, which the handler answers with
    // 0x00 and no update.
    switch (request[port])
    {
    case 0:
        return ObjectIndex{0};
    case 1:
        return ObjectIndex{1};
    default:
        return Dropped{};
    }
}

ObjectMap getHDDObjectMap(const std::string& prettyName,
                          const std::string& path, const uint8_t* record,
                          bool present)
{
    // The buffers start all zero, so a drive that is not present publishes empty Port, ModelName
    // and HDDsize strings.
    std::array<char, decoders::hddPortSize> portName{};
    std::array<char, decoders::hddModelMaxLength + 1> model{};
    std::array<char, decoders::hddSizeMaxLength + 1> size{};
    if (present)
    {
        get_hdd_port(record, portName.data());
        parse_hdd_info(record, model.data(), size.data());
    }
    InterfaceMap interfaces{
        {"xyz.openbmc_project.Inventory.Item",
         {{"Present", present}, {"PrettyName", prettyName}}},
        {"xyz.openbmc_project.Inventory.HarddriveInfo",
         {
             {"Port", std::string(portName.data())},
             {"ModelName", text::toValidUtf8(model.data())},
             {"HDDsize", text::toValidUtf8(size.data())},
         }},
    };
    return {{bus::ObjectPath{path}, std::move(interfaces)}};
}

int updateHDD_Inventory(bus::Bus& bus, int index, const uint8_t* record,
                        bool present)
{
    // 1. look the inventory manager up, 2. build the object,
    // 3. progress line and Notify.
    const auto service = inventoryService(bus);
    // Index 1 gives the pretty name HDD_1 and the object path /system/chassis/motherboard/HDD_1.
    const auto number = std::to_string(index);
    const auto objects = getHDDObjectMap(
        "HDD_" + number, "/system/chassis/motherboard/HDD_" + number, record,
        present);
    notifyInventory(bus, service,
                    "Updating inventory properties for HDD_" + number, objects);
    return 0;
}

ipmi_ret_t ipmiOEMBIOSGetHDDInfo(ipmi_netfn_t, ipmi_cmd_t,
                                 ipmi_request_t request, ipmi_response_t,
                                 ipmi_data_len_t dataLength, ipmi_context_t)
{
    // The request length must be read before it is zeroed; zeroing it afterwards gives every
    // answer an empty response.
    const auto bytes = requestBytes(request, *dataLength);
    const auto decision = decideHddInfo(bytes);
    *dataLength = 0;
    if (const auto* rejection = std::get_if<Rejection>(&decision))
    {
        return reject(handlerName, *rejection);
    }
    if (const auto* object = std::get_if<ObjectIndex>(&decision))
    {
        // The handler marks the drive as present whenever a port maps to an object.
        updateHDD_Inventory(dbus, object->index, bytes.data(), true);
    }
    return ccSuccess;
}

} // namespace ipmi
