/*
 * Keeps every served object as path → service plus interfaces, each interface holding its
 * properties and the bus registration that serves them. merge adds to or overlays the current
 * state, while resetTo makes it match a target exactly. apply and update decide whether an
 * interface must be re-registered, because its property set, a signature or a writable flag
 * changed, or only needs PropertiesChanged. Getters and setters capture names, not references, and
 * look the property up through find at call time, so each registration serves the current value.
 */
#include "object_store.hpp"

#include "names.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>

namespace standin
{

namespace
{

// sd-bus serves these itself; no object may register them.
constexpr std::array<const char*, 4> standardInterfaces{
    interface::properties, interface::introspectable, interface::peer,
    interface::objectManager};

bool isStandard(const std::string& name)
{
    // Compares by content, since std::string compares equal to a const char*.
    return std::find(standardInterfaces.begin(), standardInterfaces.end(),
                     name) != standardInterfaces.end();
}

[[noreturn]] void refuse(const std::string& what)
{
    throw bus::Error::reply(error::invalidArgs, what);
}

} // namespace

ObjectStore::ObjectStore(bus::Bus& bus) : bus_(bus) {}

void ObjectStore::validate(const std::string& path,
                           const Interfaces& interfaces)
{
    // The sd-bus validators return a positive value only for valid names; a zero or negative
    // result is refused.
    if (sd_bus_object_path_is_valid(path.c_str()) <= 0)
    {
        refuse("Invalid object path '" + path + "'");
    }
    for (const auto& [name, properties] : interfaces)
    {
        if (sd_bus_interface_name_is_valid(name.c_str()) <= 0 ||
            isStandard(name))
        {
            refuse("Invalid interface name '" + name + "'");
        }
        for (const auto& [property, value] : properties)
        {
            if (sd_bus_member_name_is_valid(property.c_str()) <= 0)
            {
                refuse("Invalid property name '" + property + "'");
            }
        }
    }
}

void ObjectStore::merge(const std::string& path, const std::string& service,
                        const Interfaces& interfaces)
{
    validate(path, interfaces);
    // try_emplace inserts an empty object only when the path is new.
    auto [object, created] = objects_.try_emplace(path);
    if (created)
    {
        // A new object with no interfaces is dropped at once, so merge never leaves an empty
        // object behind.
        if (interfaces.empty())
        {
            objects_.erase(object);
            return;
        }
        // The service is set only on creation; later merges keep the first service even if they
        // name another.
        object->second.service = service;
    }
    // exact is false: properties left out of the update keep their values, and existing writable
    // flags are left as they are.
    apply(path, object->second, interfaces, false);
}

void ObjectStore::apply(const std::string& path, ServedObject& object,
                        const Interfaces& interfaces, bool exact)
{
    auto& served = object.interfaces;
    std::vector<std::string> added;
    for (const auto& [name, properties] : interfaces)
    {
        if (auto found = served.find(name); found != served.end())
        {
            update(path, name, found->second, properties, exact);
            continue;
        }
        // A new interface is registered with all its properties, and every such interface goes
        // into one InterfacesAdded below.
        auto& fresh = served[name];
        fresh.properties = properties;
        publish(path, name, fresh);
        added.push_back(name);
    }
    if (!added.empty())
    {
        bus_.emitInterfacesAdded(path, added);
    }
}

void ObjectStore::setProperty(const std::string& path,
                              const std::string& interface,
                              const std::string& property, const Value& value)
{
    auto object = objects_.find(path);
    if (object == objects_.end())
    {
        throw bus::Error::reply(error::unknownObject,
                                "Unknown object '" + path + "'");
    }
    // The property is made writable, and the interface may be new, in which case it is added.
    merge(path, object->second.service,
          {{interface, {{property, Property{value, true}}}}});
}

void ObjectStore::removeProperty(const std::string& path,
                                 const std::string& interface,
                                 const std::string& property)
{
    // find throws the matching Unknown* error before anything changes; the interface is then
    // re-registered without the property, and no PropertiesChanged is sent.
    find(path, interface, property);
    auto& served = objects_.at(path).interfaces.at(interface);
    served.properties.erase(property);
    publish(path, interface, served);
}

void ObjectStore::resetTo(const Objects& objects)
{
    // Stale paths are collected first because removeObject erases from the map being iterated.
    std::vector<std::string> stale;
    for (const auto& [path, object] : objects_)
    {
        if (!objects.contains(path))
        {
            stale.push_back(path);
        }
    }
    for (const auto& path : stale)
    {
        removeObject(path);
    }

    for (const auto& [path, state] : objects)
    {
        auto object = objects_.find(path);
        if (object == objects_.end())
        {
            // A target object with no interfaces is not created, since merge drops empty new
            // objects.
            merge(path, state.service, state.interfaces);
            continue;
        }
        // Unlike merge, a reset overwrites the service of an existing object.
        object->second.service = state.service;
        auto& served = object->second.interfaces;
        std::vector<std::string> removed;
        // Interfaces missing from the target are dropped with their registrations and reported in
        // one InterfacesRemoved.
        std::erase_if(served,
                      [&](const auto& entry)
                      {
                          if (state.interfaces.contains(entry.first))
                          {
                              return false;
                          }
                          removed.push_back(entry.first);
                          return true;
                      });
        if (!removed.empty())
        {
            bus_.emitInterfacesRemoved(path, removed);
        }
        // exact is true, so properties missing from the target are removed and writable flags
        // follow the target.
        apply(path, object->second, state.interfaces, true);
    }
}

std::optional<ObjectEntry> ObjectStore::describe(const std::string& path) const
{
    auto object = objects_.find(path);
    if (object == objects_.end())
    {
        return std::nullopt;
    }
    ObjectEntry entry{object->second.service, {}};
    for (const auto& [name, served] : object->second.interfaces)
    {
        entry.interfaces.push_back(name);
    }
    return entry;
}

void ObjectStore::publish(const std::string& path, const std::string& interface,
                          ServedInterface& served)
{
    // The old registration goes first: sd-bus holds one vtable per
    // (path, interface).
    served.vtable.reset();
    auto vtable = std::make_unique<bus::Interface>(bus_, path, interface);
    for (const auto& [name, property] : served.properties)
    {
        // Each getter and setter looks the property up at call time, so a later update that
        // changes only values needs no re-registration.
        auto getter = [this, path, interface, name](bus::Message& reply)
        { appendValue(reply, find(path, interface, name).value); };
        bus::Interface::Setter setter;
        // Read-only properties get an empty setter.
        if (property.writable)
        {
            setter = [this, path, interface, name](bus::Message& incoming)
            {
                auto& current = find(path, interface, name);
                // sd-bus has checked the signature against the vtable's.
                auto value = readValue(incoming, signatureOf(current.value));
                // Writing the same value again sends no signal.
                if (value != current.value)
                {
                    current.value = std::move(value);
                    bus_.emitPropertiesChanged(path, interface, {name});
                }
            };
        }
        vtable->addProperty(name, signatureOf(property.value),
                            std::move(getter), std::move(setter));
    }
    vtable->publish();
    served.vtable = std::move(vtable);
}

void ObjectStore::update(const std::string& path, const std::string& interface,
                         ServedInterface& served, const Properties& properties,
                         bool exact)
{
    bool reshaped = false;
    if (exact)
    {
        // Removing any property changes the registered set, so the interface is re-registered.
        reshaped =
            std::erase_if(served.properties, [&](const auto& entry)
                          { return !properties.contains(entry.first); }) > 0;
    }
    std::vector<std::string> changed;
    for (const auto& [name, property] : properties)
    {
        auto found = served.properties.find(name);
        if (found == served.properties.end())
        {
            served.properties.emplace(name, property);
            reshaped = true;
            changed.push_back(name);
            continue;
        }
        auto& current = found->second;
        // A type change, for example from u 5 to s "5", needs a new vtable entry; in exact mode,
        // so does a change in writability.
        if (signatureOf(current.value) != signatureOf(property.value) ||
            (exact && current.writable != property.writable))
        {
            reshaped = true;
        }
        if (exact)
        {
            current.writable = property.writable;
        }
        if (current.value != property.value)
        {
            current.value = property.value;
            changed.push_back(name);
        }
    }
    // The interface is re-registered before the signal goes out, so a client reacting to
    // PropertiesChanged reads through the new registration.
    if (reshaped)
    {
        publish(path, interface, served);
    }
    if (!changed.empty())
    {
        bus_.emitPropertiesChanged(path, interface, changed);
    }
}

void ObjectStore::removeObject(const std::string& path)
{
    // Callers pass only paths taken from objects_.
    auto object = objects_.find(path);
    std::vector<std::string> interfaces;
    for (const auto& [name, served] : object->second.interfaces)
    {
        interfaces.push_back(name);
    }
    // The object and its registrations are destroyed before InterfacesRemoved lists every
    // interface it had.
    objects_.erase(object);
    bus_.emitInterfacesRemoved(path, interfaces);
}

Property& ObjectStore::find(const std::string& path,
                            const std::string& interface,
                            const std::string& property)
{
    // Missing object, interface and property each get their own error name, checked in that order.
    auto object = objects_.find(path);
    if (object == objects_.end())
    {
        throw bus::Error::reply(error::unknownObject,
                                "Unknown object '" + path + "'");
    }
    auto served = object->second.interfaces.find(interface);
    if (served == object->second.interfaces.end())
    {
        throw bus::Error::reply(error::unknownInterface,
                                "Unknown interface '" + interface + "'");
    }
    auto found = served->second.properties.find(property);
    if (found == served->second.properties.end())
    {
        throw bus::Error::reply(error::unknownProperty,
                                "Unknown property '" + property + "'");
    }
    return found->second;
}

} // namespace standin
