#pragma once

#include "bus/server.hpp"
#include "value.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

struct Property
{
    Value value;
    // Whether clients may Set it through org.freedesktop.DBus.Properties.
    bool writable = true;
    bool operator==(const Property&) const = default;
};

using Properties = std::map<std::string, Property>;
using Interfaces = std::map<std::string, Properties>;

// An object's content: which service it belongs to and what it holds.
struct ObjectState
{
    std::string service;
    Interfaces interfaces;
};

// Object path to content.
using Objects = std::map<std::string, ObjectState>;

// What a client may learn of one served object: its service and interfaces.
struct ObjectEntry
{
    std::string service;
    std::vector<std::string> interfaces;
};

// The objects with properties that the stand-in services serve, held in
// memory and published on the bus: one vtable per (path, interface), whose
// getters and setters read and write this store. A property whose type or
// presence changes gets its interface registered anew so that the vtable
// carries the new signature. Every change is announced as the real services
// do: InterfacesAdded, PropertiesChanged (changed values only) and
// InterfacesRemoved.
//
// Operations that take names throw bus::Error replies (UnknownObject,
// UnknownInterface, UnknownProperty, InvalidArgs) for what they cannot do,
// before changing anything; bus failures surface as bus::Error.
class ObjectStore
{
  public:
    explicit ObjectStore(bus::Bus& bus);
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Checks that `path` and the names in `interfaces` can be served; throws
    // bus::Error (InvalidArgs) naming the first that cannot.
    static void validate(const std::string& path, const Interfaces& interfaces);

    // Creates the object or merges into it: new interfaces and properties are
    // added, given properties take the given values; others stay. The
    // writability of a property that exists already is kept.
    void merge(const std::string& path, const std::string& service,
               const Interfaces& interfaces);

    // Sets one property of an existing object, adding it (writable) when
    // missing, with any type.
    void setProperty(const std::string& path, const std::string& interface,
                     const std::string& property, const Value& value);

    void removeProperty(const std::string& path, const std::string& interface,
                        const std::string& property);

    // Makes the served objects exactly `objects`: others are removed, the
    // interfaces and properties of these become exactly the given ones.
    void resetTo(const Objects& objects);

    // The service and interfaces of the object at `path`, if served.
    std::optional<ObjectEntry> describe(const std::string& path) const;

  private:
    struct ServedInterface
    {
        Properties properties;
        std::unique_ptr<bus::Interface> vtable;
    };
    struct ServedObject
    {
        std::string service;
        std::map<std::string, ServedInterface> interfaces;
    };

    // Registers the vtable of `served` anew from its properties.
    void publish(const std::string& path, const std::string& interface,
                 ServedInterface& served);
    // Applies `properties` to an existing interface; with `exact`, properties
    // not given are dropped. Announces the values that changed.
    void update(const std::string& path, const std::string& interface,
                ServedInterface& served, const Properties& properties,
                bool exact);
    // Updates the interfaces of `object` that `interfaces` names (exactly, as
    // update() says, with `exact`) and publishes the new ones, announcing
    // them together.
    void apply(const std::string& path, ServedObject& object,
               const Interfaces& interfaces, bool exact);
    void removeObject(const std::string& path);
    Property& find(const std::string& path, const std::string& interface,
                   const std::string& property);

    bus::Bus& bus_;
    std::map<std::string, ServedObject> objects_;
};

} // namespace standin
