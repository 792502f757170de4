#pragma once

#include "bus/bus.hpp"
#include "inventory/inventory_types.hpp"

#include <string>

namespace ipmi
{

// Every inventory object is published the same way: look the inventory
// manager up (inventoryService), build the object's ObjectMap, then hand it
// over with notifyInventory.

inline constexpr auto inventoryManagerInterface =
    "xyz.openbmc_project.Inventory.Manager";
inline constexpr auto inventoryRoot = "/xyz/openbmc_project/inventory";

// The service of the inventory manager, looked up through the object mapper
// on every call (nothing is cached).
// Throws bus::Error as mapper::getService() does.
std::string inventoryService(bus::Bus& bus);

// Builds the Notify call of the inventory manager `service` with `objects`,
// writes `progressLine` and a newline to standard error, then sends the call
// and waits for the reply.
// Returns true when the inventory manager accepted the call. A failed call
// (an error reply, a time-out, a lost bus) is journalled at ERR as "Error in
// inventory manager notify call" with WHAT=<the error's text> and returns
// false; nothing is retried.
// Throws bus::Error only when the call cannot be made or filled, and then
// writes no progress line.
bool notifyInventory(bus::Bus& bus, const std::string& service,
                     const std::string& progressLine, const ObjectMap& objects);

} // namespace ipmi
