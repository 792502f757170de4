#pragma once

#include "bus/bus.hpp"

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace kelvo::wifi
{

// Lists the object at an object manager's own path in that manager's
// GetManagedObjects reply. sd-bus lists only the objects below the manager's
// path, so an object registered at the path itself would be missing from
// it. While this lives, GetManagedObjects at `path` is answered here with
// the one object at `path` (objects below it are not listed: there are
// none), its interfaces as `interfaces` returns them plus the standard ones
// sd-bus offers on every object. An exception from `interfaces` becomes the
// error reply: a bus::Error with its name and message, any other
// std::exception as org.freedesktop.DBus.Error.Failed with its text.
class OwnPathListing
{
  public:
    using PropertyValue = std::variant<bool, std::string>;
    using Interfaces =
        std::map<std::string, std::map<std::string, PropertyValue>>;

    // Throws bus::Error when the handler cannot be registered.
    OwnPathListing(bus::Bus& bus, std::string path,
                   std::function<Interfaces()> interfaces);
    OwnPathListing(const OwnPathListing&) = delete;
    OwnPathListing& operator=(const OwnPathListing&) = delete;

  private:
    static int onMessage(sd_bus_message* message, void* userdata,
                         sd_bus_error* error);

    bus::Bus& bus_;
    std::string path_;
    std::function<Interfaces()> interfaces_;
    bus::Slot slot_;
};

} // namespace kelvo::wifi
