/*
 * Publishes the Notify method and, for each call, converts every wire object into the store's
 * Interfaces form and validates it before any object is merged. A call is therefore either refused
 * whole or applied whole. Merged objects are served under the inventory service name.
 */
#include "inventory_manager.hpp"

#include "names.hpp"

#include <map>

namespace standin
{

namespace
{

using WireObjects =
    std::map<bus::ObjectPath,
             std::map<std::string, std::map<std::string, WireValue>>>;

} // namespace

InventoryManager::InventoryManager(bus::Bus& bus, ObjectStore& store)
    : store_(store),
      manager_(bus, path::inventoryRoot, interface::inventoryManager)
{
    manager_.addMethod("Notify", "a{oa{sa{sv}}}", "",
                       [this](bus::Message& call, bus::Message&)
                       { notify(call); },
                       {"object"});
    manager_.publish();
}

void InventoryManager::notify(bus::Message& call)
{
    // Everything is checked before the first object changes.
    std::map<std::string, Interfaces> updates;
    for (const auto& [relative, interfaces] : call.read<WireObjects>())
    {
        // A relative path "/system/chassis" becomes
        // "/xyz/openbmc_project/inventory/system/chassis"; a relative "/" yields a path ending in
        // '/', which validate refuses.
        const std::string path = path::inventoryRoot + relative.str;
        Interfaces converted;
        for (const auto& [interface, properties] : interfaces)
        {
            auto& target = converted[interface];
            for (const auto& [name, value] : properties)
            {
                // Every property received through Notify is writable.
                target.emplace(name, Property{fromWire(value), true});
            }
        }
        ObjectStore::validate(path, converted);
        updates.emplace(path, std::move(converted));
    }
    for (const auto& [path, interfaces] : updates)
    {
        // merge validates again, but the loop above has already validated every path and
        // interface.
        store_.merge(path, service::inventory, interfaces);
    }
}

} // namespace standin
