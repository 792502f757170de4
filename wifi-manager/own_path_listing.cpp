#include "own_path_listing.hpp"

#include <exception>

namespace kelvo::wifi
{

namespace
{

constexpr auto objectManagerInterface = "org.freedesktop.DBus.ObjectManager";

// What sd-bus reports, without properties, for an object that also holds an
// object manager.
constexpr const char* standardInterfaces[] = {
    "org.freedesktop.DBus.Introspectable",
    objectManagerInterface,
    "org.freedesktop.DBus.Peer",
    "org.freedesktop.DBus.Properties",
};

} // namespace

OwnPathListing::OwnPathListing(bus::Bus& bus, std::string path,
                               std::function<Interfaces()> interfaces)
    : bus_(bus), path_(std::move(path)), interfaces_(std::move(interfaces))
{
    sd_bus_slot* slot = nullptr;
    bus::check(sd_bus_add_object(bus_.get(), &slot, path_.c_str(),
                                 &OwnPathListing::onMessage, this),
               "sd_bus_add_object");
    slot_ = bus::Slot::adopt(slot);
}

int OwnPathListing::onMessage(sd_bus_message* message, void* userdata,
                              sd_bus_error* error)
{
    if (sd_bus_message_is_method_call(message, objectManagerInterface,
                                      "GetManagedObjects") <= 0)
    {
        return 0; // everything else is sd-bus's
    }
    auto* self = static_cast<OwnPathListing*>(userdata);
    try
    {
        auto interfaces = self->interfaces_();
        for (const char* name : standardInterfaces)
        {
            interfaces.try_emplace(name);
        }
        sd_bus_message* raw = nullptr;
        bus::check(sd_bus_message_new_method_return(message, &raw),
                   "sd_bus_message_new_method_return");
        auto reply = bus::Message::adopt(raw);
        reply.append(std::map<bus::ObjectPath, Interfaces>{
            {bus::ObjectPath{self->path_}, std::move(interfaces)}});
        self->bus_.send(reply);
        return 1;
    }
    catch (const bus::Error& e)
    {
        return sd_bus_error_set(error, e.name().c_str(), e.message().c_str());
    }
    catch (const std::exception& e)
    {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

} // namespace kelvo::wifi
