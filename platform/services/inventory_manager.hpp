#pragma once

#include "bus/server.hpp"
#include "object_store.hpp"

namespace standin
{

// The inventory manager: "Notify" (a{oa{sa{sv}}}) on
// "xyz.openbmc_project.Inventory.Manager" at "/xyz/openbmc_project/inventory"
// creates or updates each object under that root plus its relative path,
// with any interface and property of a supported type. A call that names an
// invalid path or interface, or holds a value of an unsupported type, gets
// org.freedesktop.DBus.Error.InvalidArgs and changes nothing.
class InventoryManager
{
  public:
    InventoryManager(bus::Bus& bus, ObjectStore& store);

  private:
    void notify(bus::Message& call);

    ObjectStore& store_;
    bus::Interface manager_;
};

} // namespace standin
