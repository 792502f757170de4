#include "standin_services.hpp"

#include "names.hpp"

#include <map>

namespace standin
{

namespace
{

// The objects that carry methods rather than properties.
const std::map<std::string, ObjectEntry>& methodObjects()
{
    // Built once, on first use; these paths serve methods, so the mapper learns of them here
    // rather than from the store.
    static const std::map<std::string, ObjectEntry> objects{
        {path::inventoryRoot,
         {service::inventory,
          {interface::inventoryManager, interface::objectManager}}},
        {path::loggingRoot,
         {service::logging,
          {interface::loggingCreate, interface::objectManager}}},
        {path::mapper, {service::mapper, {interface::mapper}}},
        {path::systemd, {service::systemd, {interface::systemdManager}}},
    };
    return objects;
}

} // namespace

StandinServices::StandinServices(bus::Bus& bus, Seed seed)
    : seed_(std::move(seed)), rootManager_(bus, "/"),
      inventoryObjects_(bus, path::inventoryRoot),
      loggingObjects_(bus, path::loggingRoot), store_(bus),
      inventory_(bus, store_), logging_(bus, store_),
      systemd_(bus, store_, seed_.units),
      mapper_(bus, [this](const std::string& path) { return describe(path); }),
      control_(bus, store_, [this] { reset(); })
{
    // Publishes the seed's objects, so they are served before any name is requested.
    store_.resetTo(seed_.objects);
}

void StandinServices::requestNames(bus::Bus& bus)
{
    for (const auto* name :
         {service::settings, service::inventory, service::logging,
          service::mapper, service::systemd, service::chassis})
    {
        bus.requestName(name);
    }
}

std::optional<ObjectEntry>
StandinServices::describe(const std::string& path) const
{
    // The store is asked first, so an object that it serves at one of the fixed paths is reported
    // with the store's interfaces.
    if (auto entry = store_.describe(path))
    {
        return entry;
    }
    if (auto fixed = methodObjects().find(path); fixed != methodObjects().end())
    {
        return fixed->second;
    }
    return std::nullopt;
}

void StandinServices::reset()
{
    store_.resetTo(seed_.objects);
    logging_.reset();
    systemd_.reset();
}

} // namespace standin
