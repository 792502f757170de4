/*
 * Hands built inventory objects to the inventory manager: inventoryService finds its service
 * through the object mapper, and notifyInventory sends one Notify call with the objects, turning a
 * failed send into a journal entry and false.
 */
#include "inventory/inventory_notification.hpp"

#include "inventory/service_lookup.hpp"
#include "logging/journal.hpp"

#include <iostream>

namespace ipmi
{

std::string inventoryService(bus::Bus& bus)
{
    return mapper::getService(bus, inventoryManagerInterface, inventoryRoot);
}

bool notifyInventory(bus::Bus& bus, const std::string& service,
                     const std::string& progressLine, const ObjectMap& objects)
{
    auto call = bus.newMethodCall(service, inventoryRoot,
                                  inventoryManagerInterface, "Notify");
    call.append(objects);
    // Only a complete message is announced as a publish.
    std::cerr << progressLine + '\n' << std::flush;
    // Only the send is guarded, so a bus::Error raised while building or filling the call still
    // reaches the caller.
    try
    {
        bus.callNoReply(call);
    }
    catch (const bus::Error& e)
    {
        logging::log(logging::Priority::err,
                     "Error in inventory manager notify call",
                     logging::Field{"WHAT", e.what()});
        return false;
    }
    return true;
}

} // namespace ipmi
