/*
 * Handles the BIOS's begin and end markers for an inventory transfer: decideBeginEndSendSpd turns
 * the request into a step, and on begin the handler marks every DIMM, PCI and disk object absent,
 * so only objects the BIOS reports afterwards read as present.
 */
#include "inventory/set_begin_end_send_spd.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "frame/request.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/inventory_decision.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetBeginEndSendSPD";

constexpr uint8_t beginStep = 0x00;

} // namespace

std::variant<Rejection, TransferStep>
decideBeginEndSendSpd(std::span<const uint8_t> request)
{
    if (request.empty())
    {
        return parameterOutOfRange;
    }
    // Only byte 0 is read: 0x00 gives begin, while 0x01 or 0xFF give end.
    return request[0] == beginStep ? TransferStep::begin : TransferStep::end;
}

ipmi_ret_t ipmiOEMBIOSSetBeginEndSendSPD(ipmi_netfn_t, ipmi_cmd_t,
                                         ipmi_request_t request,
                                         ipmi_response_t,
                                         ipmi_data_len_t dataLength,
                                         ipmi_context_t)
{
    const auto decision =
        decideBeginEndSendSpd(requestBytes(request, *dataLength));
    *dataLength = 0;
    if (const auto* rejection = std::get_if<Rejection>(&decision))
    {
        return reject(handlerName, *rejection);
    }
    if (std::get<TransferStep>(decision) == TransferStep::begin)
    {
        // Every object absent until the BIOS reports it again, each one
        // update (look-up, then Notify) of its own:
        // 1.-4. DIMMs 0 to 3, 5.-6. PCI objects 0 and 1, 7.-8. disks 0 and 1.
        for (int dimm = 0; dimm < 4; ++dimm)
        {
            // Null records are passed because an absent object's texts are empty and its record is
            // never read; the update functions' results are ignored, and a thrown bus::Error skips
            // the remaining objects.
            updateInventory(dbus, dimm, nullptr, false);
        }
        for (int index = 0; index < 2; ++index)
        {
            updatePCI_Inventory(dbus, index, nullptr, false);
        }
        for (int index = 0; index < 2; ++index)
        {
            updateHDD_Inventory(dbus, index, nullptr, false);
        }
    }
    return ccSuccess;
}

} // namespace ipmi
