/*
 * Answers GetManagedObjects at one path by building the whole reply itself. The constructor
 * registers onMessage as an sd-bus object callback for that path with this object as userdata, and
 * onMessage gives every other message back to sd-bus. For GetManagedObjects it calls the stored
 * function anew, adds the standard interface names without properties, and writes a single
 * a{oa{sa{sv}}} entry through paired open and close helpers. A failing sd-bus step surfaces as an
 * exception, which onMessage turns into the error reply.
 */
#include "own_path_listing.hpp"

#include <exception>

namespace kelvo::wifi
{

namespace
{

// Used twice: to recognise the method call and as one of the standard interfaces listed.
constexpr auto objectManagerInterface = "org.freedesktop.DBus.ObjectManager";

// What sd-bus reports, without properties, for an object that also holds an
// object manager.
constexpr const char* standardInterfaces[] = {
    "org.freedesktop.DBus.Introspectable",
    objectManagerInterface,
    "org.freedesktop.DBus.Peer",
    "org.freedesktop.DBus.Properties",
};

// Appends `value` as a variant.
void appendVariant(sd_bus_message* message,
                   const OwnPathListing::PropertyValue& value)
{
    // The variant holds only bool or string, so any value that is not a bool is read as a string.
    if (const bool* flag = std::get_if<bool>(&value))
    {
        // sd-bus reads a "b" argument as an int, so the bool is widened before it is passed.
        const int wire = *flag;
        bus::check(sd_bus_message_append(message, "v", "b", wire),
                   "sd_bus_message_append");
    }
    else
    {
        bus::check(sd_bus_message_append(message, "v", "s",
                                         std::get<std::string>(value).c_str()),
                   "sd_bus_message_append");
    }
}

// Each open must be matched by exactly one close, in reverse order, or the message signature is
// left unfinished.
void open(sd_bus_message* message, char type, const char* contents)
{
    bus::check(sd_bus_message_open_container(message, type, contents),
               "sd_bus_message_open_container");
}

void close(sd_bus_message* message)
{
    bus::check(sd_bus_message_close_container(message),
               "sd_bus_message_close_container");
}

// Appends the a{oa{sa{sv}}} of GetManagedObjects with the one object.
void appendManagedObjects(sd_bus_message* message, const std::string& path,
                          const OwnPathListing::Interfaces& interfaces)
{
    // Nesting: outer array, object entry, path, interface array; per interface an entry, its name
    // and a property array; per property an entry, its name and a variant.
    open(message, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    open(message, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}");
    bus::check(sd_bus_message_append_basic(message, SD_BUS_TYPE_OBJECT_PATH,
                                           path.c_str()),
               "sd_bus_message_append_basic");
    open(message, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
    for (const auto& [interface, properties] : interfaces)
    {
        open(message, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
        bus::check(sd_bus_message_append_basic(message, SD_BUS_TYPE_STRING,
                                               interface.c_str()),
                   "sd_bus_message_append_basic");
        open(message, SD_BUS_TYPE_ARRAY, "{sv}");
        for (const auto& [name, value] : properties)
        {
            open(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
            bus::check(sd_bus_message_append_basic(message, SD_BUS_TYPE_STRING,
                                                   name.c_str()),
                       "sd_bus_message_append_basic");
            appendVariant(message, value);
            close(message);
        }
        // Closes the property array, then the interface's dict entry.
        close(message);
        close(message);
    }
    // Closes the interface array, the object's dict entry and the outer array, undoing the three
    // opens made before the loop.
    close(message);
    close(message);
    close(message);
}

} // namespace

OwnPathListing::OwnPathListing(bus::Bus& bus, std::string path,
                               std::function<Interfaces()> interfaces)
    : bus_(bus), path_(std::move(path)), interfaces_(std::move(interfaces))
{
    // Passing this as userdata ties the callback to this object's address, which is why copying is
    // deleted.
    sd_bus_slot* slot = nullptr;
    bus::check(sd_bus_add_object(bus_.get(), &slot, path_.c_str(),
                                 &OwnPathListing::onMessage, this),
               "sd_bus_add_object");
    // slot_ is declared last, so it is destroyed first and the callback is unregistered before the
    // members it reads go.
    slot_ = bus::Slot::adopt(slot);
}

int OwnPathListing::onMessage(sd_bus_message* message, void* userdata,
                              sd_bus_error* error)
{
    // A negative result (an error while checking) is treated like a non-matching message.
    if (sd_bus_message_is_method_call(message, objectManagerInterface,
                                      "GetManagedObjects") <= 0)
    {
        return 0; // everything else is sd-bus's
    }
    auto* self = static_cast<OwnPathListing*>(userdata);
    try
    {
        // Called on every request, so the reply shows the properties as they are at that moment.
        auto interfaces = self->interfaces_();
        for (const char* name : standardInterfaces)
        {
            // try_emplace leaves an interface the function already returned untouched, so its
            // properties are not replaced by an empty map.
            interfaces.try_emplace(name);
        }
        sd_bus_message* raw = nullptr;
        bus::check(sd_bus_message_new_method_return(message, &raw),
                   "sd_bus_message_new_method_return");
        // The reply is owned before anything is appended, so a throw from appendManagedObjects
        // still releases it.
        auto reply = bus::Message::adopt(raw);
        appendManagedObjects(raw, self->path_, interfaces);
        self->bus_.send(reply);
        // A positive return tells sd-bus the message is handled and no further reply is sent.
        return 1;
    }
    catch (const bus::Error& e)
    {
        // sd_bus_error_set returns a negative errno derived from the error name, and sd-bus sends
        // the error it filled in.
        return sd_bus_error_set(error, e.name().c_str(), e.message().c_str());
    }
    catch (const std::exception& e)
    {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

} // namespace kelvo::wifi
