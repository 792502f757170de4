/*
 * Handles a PCI Express device record from the BIOS: decidePciInfo checks its length and maps its
 * root port byte to a PCI object or drops it. The handler then passes the request bytes straight
 * to updatePCI_Inventory, which looks up the inventory manager and notifies the object that
 * getPCIObjectMap builds from the PCI decoders' texts.
 */
#include "inventory/set_pci_info.hpp"

#include "decoders/pci.hpp"
#include "frame/dbus.hpp"
#include "frame/request.hpp"
#include "inventory/inventory_notification.hpp"

#include <array>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetPCIInfo";

constexpr size_t recordLength = 14;
constexpr size_t rootPort = 8;
// Root port 1A fills PCI_1, root port 2A fills PCI_0.
constexpr uint8_t rootPort1A = 1;
constexpr uint8_t rootPort2A = 5;

using Text = std::array<char, decoders::pciTextSize>;

} // namespace

RecordDecision decidePciInfo(std::span<const uint8_t> request)
{
    // Exactly 14 bytes are accepted; 13 or 15 bytes are both refused.
    if (request.size() != recordLength)
    {
        return parameterOutOfRange;
    }
    // Byte 8 picks the object: 1 fills PCI_1, 5 fills PCI_0, and a value such as 3 is accepted but
    // publishes nothing.
    switch (request[rootPort])
    {
    case rootPort1A:
        return ObjectIndex{1};
    case rootPort2A:
        return ObjectIndex{0};
    default:
        return Dropped{};
    }
}

ObjectMap getPCIObjectMap(const std::string& prettyName,
                          const std::string& path, const uint8_t* record,
                          bool present)
{
    // Zero-filled buffers give empty texts for an absent object, whose record is never read.
    Text vendor{}, device{}, subsystemVendor{}, subsystemDevice{}, port{},
        speed{}, width{};
    if (present)
    {
        // Vendor and device IDs come from one decoder call, as do the two subsystem texts.
        get_pci_vendorid_device_id(record, vendor.data(), device.data());
        get_pci_board_subsystem_vendorID(record, subsystemVendor.data(),
                                         subsystemDevice.data());
        get_pci_board_port(record, port.data());
        get_pci_board_speed(record, speed.data());
        get_pci_board_port_width(record, width.data());
    }
    // Each text stops at the first zero byte in its buffer.
    const auto text = [](const Text& t) { return std::string(t.data()); };
    InterfaceMap interfaces{
        {"xyz.openbmc_project.Inventory.Item",
         {{"Present", present}, {"PrettyName", prettyName}}},
        {"xyz.openbmc_project.Inventory.pciinfo",
         {
             {"VendorID", text(vendor)},
             {"DeviceID", text(device)},
             {"SubsystemVID", text(subsystemVendor)},
             {"SubsystemDevID", text(subsystemDevice)},
             {"PortNumber", text(port)},
             {"PortSpeed", text(speed)},
             {"PortWidth", text(width)},
         }},
    };
    return {{bus::ObjectPath{path}, std::move(interfaces)}};
}

int updatePCI_Inventory(bus::Bus& bus, int index, const uint8_t* record,
                        bool present)
{
    // 1. look the inventory manager up, 2. build the object,
    // 3. progress line and Notify.
    const auto service = inventoryService(bus);
    const auto number = std::to_string(index);
    const auto objects = getPCIObjectMap(
        "PCI_" + number, "/system/chassis/motherboard/PCI_" + number, record,
        present);
    notifyInventory(bus, service,
                    "Updating inventory properties for PCI" + number, objects);
    // Returns 0 whether or not Notify succeeded; a failure is only journalled, by notifyInventory.
    return 0;
}

ipmi_ret_t ipmiOEMBIOSSetPCIInfo(ipmi_netfn_t, ipmi_cmd_t,
                                 ipmi_request_t request, ipmi_response_t,
                                 ipmi_data_len_t dataLength, ipmi_context_t)
{
    const auto bytes = requestBytes(request, *dataLength);
    const auto decision = decidePciInfo(bytes);
    *dataLength = 0;
    if (const auto* rejection = std::get_if<Rejection>(&decision))
    {
        return reject(handlerName, *rejection);
    }
    if (const auto* object = std::get_if<ObjectIndex>(&decision))
    {
        // The request bytes are the record itself; decidePciInfo has already ensured there are
        // exactly 14 of them.
        updatePCI_Inventory(dbus, object->index, bytes.data(), true);
    }
    return ccSuccess;
}

} // namespace ipmi
