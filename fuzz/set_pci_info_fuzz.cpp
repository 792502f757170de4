// Command 0x7B. Input: the request, in a block of its exact size.
#include "inventory/set_pci_info.hpp"
#include "inventory_checks.hpp"

// Each input is one whole request. A rejection is allowed only for a request that is not 14 bytes
// long, and it must carry 0xC9. Any other outcome therefore proves that the length was exactly 14.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decidePciInfo(request);
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        fuzz::require(size != 14 && rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(size == 14);
    // Byte 8 of a 14-byte request is the root port. It alone decides between dropping the request
    // and the object index.
    const uint8_t rootPort = request[8];
    if (std::holds_alternative<ipmi::Dropped>(decision))
    {
        // Only root ports 1 and 5 are kept; the decider drops every other port.
        fuzz::require(rootPort != 1 && rootPort != 5);
        return 0;
    }
    // Port 1 maps to index 1 and port 5 to index 0. The index names both the object "PCI_<index>"
    // and its path.
    const int index = std::get<ipmi::ObjectIndex>(decision).index;
    fuzz::require(index == (rootPort == 1 ? 1 : 0) &&
                  (rootPort == 1 || rootPort == 5));

    const std::string path =
        "/system/chassis/motherboard/PCI_" + std::to_string(index);
    // The map is rebuilt from the same request bytes so that the published properties can be
    // checked.
    const auto objects = ipmi::getPCIObjectMap("PCI_" + std::to_string(index),
                                               path, request.data(), true);
    const auto& interfaces = fuzz::checkedObject(objects, path);
    // Every property of the record is published, none of them empty.
    const auto& pci = interfaces.at("xyz.openbmc_project.Inventory.pciinfo");
    for (const char* name :
         {"VendorID", "DeviceID", "SubsystemVID", "SubsystemDevID",
          "PortNumber", "PortSpeed", "PortWidth"})
    {
        // Each property must be present and hold a non-empty string; pci.at() throws when a name
        // is missing.
        const auto* text = std::get_if<std::string>(&pci.at(name));
        fuzz::require(text != nullptr && !text->empty());
    }
    return 0;
}
