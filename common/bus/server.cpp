/*
 * Implements Interface. Members are stored in deques, and publish() turns them into an sd-bus
 * vtable registered at path_ with `this` as userdata. The static callbacks onMethod, onGet and
 * onSet use that userdata to find the entry by name and run its std::function. Each callback
 * catches every exception and turns it into an sd_bus_error through setError, so a C++ exception
 * does not propagate into sd-bus.
 */
#include "bus/server.hpp"

#include <algorithm>
#include <exception>

namespace bus
{

namespace
{

// Turns what a handler threw into the error reply sd-bus sends for it.
int setError(sd_bus_error* error)
{
    try
    {
        // Rethrows the exception currently being handled. This only works inside a catch block,
        // which is why each callback calls setError from catch (...).
        throw;
    }
    catch (const Error& e)
    {
        // sd_bus_error_set returns a negative errno derived from the error name, which the
        // callback passes back to sd-bus as its failure result.
        return sd_bus_error_set(error, e.name().c_str(), e.message().c_str());
    }
    catch (const std::exception& e)
    {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

// sd-bus's argument names: each in name, then each out name, NUL-terminated.
std::string joinNames(const std::vector<std::string>& in,
                      const std::vector<std::string>& out)
{
    // Each name ends with its own NUL; for example, in {"a"} and out {"r"} give "a\0r\0". The
    // terminating NUL of c_str() then closes the list with an empty name.
    std::string names;
    for (const auto& n : in)
        names.append(n).push_back('\0');
    for (const auto& n : out)
        names.append(n).push_back('\0');
    return names;
}

template <typename Entries>
auto& findMember(Entries& entries, const char* member)
{
    // Linear search by name. When several entries share a name, the first one added is used.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.member == member; });
    if (it == entries.end())
    {
        // An unknown name, whether of a method or of a property, is thrown as an UnknownMethod
        // error.
        throw Error::reply(SD_BUS_ERROR_UNKNOWN_METHOD, member);
    }
    return *it;
}

} // namespace

Interface::Interface(Bus& bus, std::string path, std::string name)
    : bus_(bus), path_(std::move(path)), name_(std::move(name))
{
}

void Interface::addMethod(std::string member, std::string inSignature,
                          std::string outSignature, MethodHandler handler,
                          std::vector<std::string> inNames,
                          std::vector<std::string> outNames)
{
    // The names are joined now, so the vtable can point into one stored string.
    methods_.push_back({std::move(member), std::move(inSignature),
                        std::move(outSignature), joinNames(inNames, outNames),
                        std::move(handler)});
}

void Interface::addProperty(std::string member, std::string signature,
                            Getter getter, Setter setter)
{
    properties_.push_back({std::move(member), std::move(signature),
                           std::move(getter), std::move(setter)});
}

void Interface::publish()
{
    // Cleared, so the vtable holds only START, the current members and END.
    vtable_.clear();
    vtable_.push_back(SD_BUS_VTABLE_START(0));
    for (const auto& m : methods_)
    {
        sd_bus_vtable entry{};
        entry.type = _SD_BUS_VTABLE_METHOD;
        // These pointers go into strings stored in methods_. A deque's push_back does not move
        // existing elements, so the pointers stay valid as members are added.
        entry.x.method.member = m.member.c_str();
        entry.x.method.signature = m.in.c_str();
        entry.x.method.result = m.out.c_str();
        entry.x.method.handler = &Interface::onMethod;
        // When no names are given, the entry gets null rather than a pointer to an empty string.
        entry.x.method.names = m.names.empty() ? nullptr : m.names.c_str();
        vtable_.push_back(entry);
    }
    for (const auto& p : properties_)
    {
        sd_bus_vtable entry{};
        // A property is writable exactly when it has a setter, and onSet is installed only in that
        // case.
        entry.type = p.setter ? _SD_BUS_VTABLE_WRITABLE_PROPERTY
                              : _SD_BUS_VTABLE_PROPERTY;
        // Every property is flagged to emit PropertiesChanged with its value, which emitChanged()
        // relies on.
        entry.flags = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
        entry.x.property.member = p.member.c_str();
        entry.x.property.signature = p.signature.c_str();
        entry.x.property.get = &Interface::onGet;
        entry.x.property.set = p.setter ? &Interface::onSet : nullptr;
        vtable_.push_back(entry);
    }
    vtable_.push_back(SD_BUS_VTABLE_END);

    sd_bus_slot* slot = nullptr;
    // `this` is the userdata handed back to every callback, so the Interface must stay at one
    // address. Its copy operations are deleted, and no move is declared.
    check(sd_bus_add_object_vtable(bus_.get(), &slot, path_.c_str(),
                                   name_.c_str(), vtable_.data(), this),
          "sd_bus_add_object_vtable");
    // Adopting takes over the slot reference that sd_bus_add_object_vtable stored in `slot`.
    slot_ = Slot::adopt(slot);
}

void Interface::emitChanged(const std::vector<std::string>& properties)
{
    bus_.emitPropertiesChanged(path_, name_, properties);
}

int Interface::onMethod(sd_bus_message* call, void* userdata,
                        sd_bus_error* error)
{
    auto* self = static_cast<Interface*>(userdata);
    try
    {
        // Takes its own reference, so a handler may keep a copy of the call after returning.
        Message request(call);
        auto& entry =
            findMember(self->methods_, sd_bus_message_get_member(call));
        sd_bus_message* raw = nullptr;
        // The reply is created before the handler runs, so the handler can append its results to
        // it.
        check(sd_bus_message_new_method_return(call, &raw),
              "sd_bus_message_new_method_return");
        Message reply = Message::adopt(raw);
        entry.handler(request, reply);
        // The reply is sent here, and the callback returns 1 to report the call as handled.
        self->bus_.send(reply);
        return 1;
    }
    catch (...)
    {
        // A throw from the lookup, the handler or the send becomes the error, and any partly
        // filled reply is dropped.
        return setError(error);
    }
}

int Interface::onGet(sd_bus*, const char*, const char*, const char* property,
                     sd_bus_message* reply, void* userdata, sd_bus_error* error)
{
    auto* self = static_cast<Interface*>(userdata);
    try
    {
        Message wrapped(reply);
        // The getter appends the property value to `reply`, which belongs to sd-bus.
        findMember(self->properties_, property).getter(wrapped);
        return 1;
    }
    catch (...)
    {
        return setError(error);
    }
}

int Interface::onSet(sd_bus*, const char*, const char*, const char* property,
                     sd_bus_message* value, void* userdata, sd_bus_error* error)
{
    auto* self = static_cast<Interface*>(userdata);
    try
    {
        Message wrapped(value);
        // The setter reads the new value from `value`.
        findMember(self->properties_, property).setter(wrapped);
        return 1;
    }
    catch (...)
    {
        return setError(error);
    }
}

} // namespace bus
