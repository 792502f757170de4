#pragma once

#include "bus/bus.hpp"

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace kelvo::wifi
{

// Server binding of the interface xyz.openbmc_project.Network.WifiManager
// (described in xyz.openbmc_project.Network.WifiManager.xml): registers it at
// the path on construction, as one static sd-bus table, and dispatches every
// method call, property read and property write to the virtual operations
// below. An implementation derives from it and overrides what it provides.
//
// Operations may throw: a bus::Error goes to the client as its error reply,
// any other std::exception as org.freedesktop.DBus.Error.Failed with its
// text.
class WifiManagerServer
{
  public:
    static constexpr auto interfaceName =
        "xyz.openbmc_project.Network.WifiManager";
    using PropertyValue = std::variant<bool, std::string>;
    // Takes one string of a reply as it is built.
    using StringSink = std::function<void(const std::string&)>;

    // Registers the interface at `path` on `bus`; both must outlive this
    // object. Does not announce it (see emitObjectAdded()). Throws
    // bus::Error when the registration fails.
    WifiManagerServer(bus::Bus& bus, std::string path);
    WifiManagerServer(const WifiManagerServer&) = delete;
    WifiManagerServer& operator=(const WifiManagerServer&) = delete;
    virtual ~WifiManagerServer() = default;

    // Method Scan: as. Hands each string of the reply to `addString`, in
    // order, so that a long reply is never held twice.
    virtual void scan(const StringSink& addString) = 0;
    // Method Disconnect.
    virtual void disconnect() = 0;
    // Method Connect: ssid s, key s, getIp b.
    virtual void connect(std::string ssid, std::string key, bool getIp) = 0;
    // Method GetIp.
    virtual void getIp() = 0;

    // Property AutoConnect (read-write). The getter answers reads; the
    // one-argument setter handles writes from clients.
    virtual bool autoConnect() const;
    // Stores `value` and, unless `skipSignal`, emits PropertiesChanged when
    // it differs from the stored one; returns the stored value.
    virtual bool autoConnect(bool value, bool skipSignal);
    virtual bool autoConnect(bool value);

    // Property SSID (read-only for clients).
    virtual std::string sSID() const;
    virtual std::string sSID(std::string value, bool skipSignal);
    virtual std::string sSID(std::string value);

    // Property Status (read-only for clients).
    virtual bool status() const;
    virtual bool status(bool value, bool skipSignal);
    virtual bool status(bool value);

    // Every property with its value, read through the getters as a GetAll
    // reads them. Throws what the getters throw.
    std::map<std::string, PropertyValue> properties() const;

    // Announces the object with InterfacesAdded, the property values read
    // through the getters. Throws bus::Error when it cannot be sent.
    void emitObjectAdded();

  private:
    struct Table;

    // PropertiesChanged for `property`, its value read through its getter.
    void emitChanged(const char* property);

    bus::Bus& bus_;
    std::string path_;
    bus::Slot slot_;
    bool autoConnect_ = false;
    std::string sSID_;
    bool status_ = false;
};

} // namespace kelvo::wifi
