/*
 * Connects the sd-bus C callbacks to the virtual operations of WifiManagerServer. The constructor
 * registers one static vtable with the object's own address as userdata. Each callback casts that
 * address back, runs its operation through dispatch, and turns a thrown exception into the error
 * reply. Property reads always go through the virtual getters, so PropertiesChanged and
 * InterfacesAdded carry what a derived class reports. The stored fields serve the default getters
 * and the change checks of the setters.
 */
#include "wifi_manager_server.hpp"

#include <exception>

namespace kelvo::wifi
{

namespace
{

// Turns what an operation threw into the error reply sd-bus sends for it.
int setError(sd_bus_error* error)
{
    try
    {
        // Rethrows the exception being handled, so this may only be called from inside a catch
        // block.
        throw;
    }
    catch (const bus::Error& e)
    {
        // A bus::Error keeps its own error name and message in the reply; the negative value
        // sd_bus_error_set returns marks the callback as failed.
        return sd_bus_error_set(error, e.name().c_str(), e.message().c_str());
    }
    catch (const std::exception& e)
    {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
    }
}

// Runs `operation` on the server behind `userdata`; what it throws becomes
// the error reply.
template <typename Operation>
int dispatch(void* userdata, sd_bus_error* error, Operation operation)
{
    try
    {
        // userdata is the `this` the constructor gave to sd_bus_add_object_vtable; the operation's
        // return value becomes the callback's, non-negative on success.
        return operation(*static_cast<WifiManagerServer*>(userdata));
    }
    catch (...)
    {
        return setError(error);
    }
}

} // namespace

// The sd-bus callbacks of the table, each a thin step to the operation.
struct WifiManagerServer::Table
{
    static int scan(sd_bus_message* call, void* userdata, sd_bus_error* error)
    {
        return dispatch(
            userdata, error,
            [call](WifiManagerServer& server)
            {
                // The reply is built by hand so that scan entries are appended as the script
                // yields them, not collected first.
                sd_bus_message* raw = nullptr;
                bus::check(sd_bus_message_new_method_return(call, &raw),
                           "sd_bus_message_new_method_return");
                // Ownership is taken right after creation, before any step that may throw.
                auto reply = bus::Message::adopt(raw);
                bus::check(
                    sd_bus_message_open_container(raw, SD_BUS_TYPE_ARRAY, "s"),
                    "sd_bus_message_open_container");
                // If scan throws part-way, the half-built reply is never sent, and dispatch
                // answers with the error instead.
                server.scan(
                    [raw](const std::string& text)
                    {
                        bus::check(sd_bus_message_append_basic(
                                       raw, SD_BUS_TYPE_STRING, text.c_str()),
                                   "sd_bus_message_append_basic");
                    });
                bus::check(sd_bus_message_close_container(raw),
                           "sd_bus_message_close_container");
                // The reply is sent here and not by sd-bus, so the callback only reports success
                // with 1.
                server.bus_.send(reply);
                return 1;
            });
    }

    static int disconnect(sd_bus_message* call, void* userdata,
                          sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [call](WifiManagerServer& server)
                        {
                            server.disconnect();
                            // The reply follows disconnect's return; WifiManager only starts the
                            // script, so the client hears back before the script finishes.
                            return sd_bus_reply_method_return(call, "");
                        });
    }

    static int connect(sd_bus_message* call, void* userdata,
                       sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [call](WifiManagerServer& server)
                        {
                            const char* ssid = nullptr;
                            const char* key = nullptr;
                            int getIp = 0;
                            // The strings point into the call message and become std::string
                            // copies when passed to connect; a D-Bus boolean is read into an int,
                            // and any nonzero value counts as true.
                            bus::check(sd_bus_message_read(call, "ssb", &ssid,
                                                           &key, &getIp),
                                       "sd_bus_message_read");
                            server.connect(ssid, key, getIp != 0);
                            return sd_bus_reply_method_return(call, "");
                        });
    }

    static int getIp(sd_bus_message* call, void* userdata, sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [call](WifiManagerServer& server)
                        {
                            // The reply waits for the operation; for WifiManager that means until
                            // the script ends or reaches its time limit.
                            server.getIp();
                            return sd_bus_reply_method_return(call, "");
                        });
    }

    static int getAutoConnect(sd_bus*, const char*, const char*, const char*,
                              sd_bus_message* reply, void* userdata,
                              sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [reply](WifiManagerServer& server)
                        {
                            // sd-bus appends booleans from an int, so the bool is widened first.
                            const int value = server.autoConnect();
                            return sd_bus_message_append_basic(
                                reply, SD_BUS_TYPE_BOOLEAN, &value);
                        });
    }

    static int setAutoConnect(sd_bus*, const char*, const char*, const char*,
                              sd_bus_message* value, void* userdata,
                              sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [value](WifiManagerServer& server)
                        {
                            int flag = 0;
                            bus::check(sd_bus_message_read_basic(
                                           value, SD_BUS_TYPE_BOOLEAN, &flag),
                                       "sd_bus_message_read_basic");
                            // The virtual one-argument setter handles the write; in WifiManager it
                            // persists and logs the choice.
                            server.autoConnect(flag != 0);
                            return 1;
                        });
    }

    static int getSsid(sd_bus*, const char*, const char*, const char*,
                       sd_bus_message* reply, void* userdata,
                       sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [reply](WifiManagerServer& server)
                        {
                            // Read through the virtual getter on each request; WifiManager runs
                            // the status script every time.
                            const std::string value = server.sSID();
                            return sd_bus_message_append_basic(
                                reply, SD_BUS_TYPE_STRING, value.c_str());
                        });
    }

    static int getStatus(sd_bus*, const char*, const char*, const char*,
                         sd_bus_message* reply, void* userdata,
                         sd_bus_error* error)
    {
        return dispatch(userdata, error,
                        [reply](WifiManagerServer& server)
                        {
                            const int value = server.status();
                            return sd_bus_message_append_basic(
                                reply, SD_BUS_TYPE_BOOLEAN, &value);
                        });
    }

    // In this order PropertiesChanged lists the properties.
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Scan", "", "as", scan, 0),
        SD_BUS_METHOD("Disconnect", "", "", disconnect, 0),
        SD_BUS_METHOD_WITH_NAMES("Connect", "ssb",
                                 SD_BUS_PARAM(ssid) SD_BUS_PARAM(key)
                                     SD_BUS_PARAM(getIp),
                                 "", , connect, 0),
        SD_BUS_METHOD("GetIp", "", "", getIp, 0),
        SD_BUS_WRITABLE_PROPERTY("AutoConnect", "b", getAutoConnect,
                                 setAutoConnect, 0,
                                 SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("SSID", "s", getSsid, 0,
                        SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("Status", "b", getStatus, 0,
                        SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_VTABLE_END};
};

WifiManagerServer::WifiManagerServer(bus::Bus& bus, std::string path)
    : bus_(bus), path_(std::move(path))
{
    sd_bus_slot* slot = nullptr;
    // The table and `this` are registered together, and the returned slot is kept in slot_.
    bus::check(sd_bus_add_object_vtable(bus_.get(), &slot, path_.c_str(),
                                        interfaceName, Table::vtable, this),
               "sd_bus_add_object_vtable");
    slot_ = bus::Slot::adopt(slot);
}

void WifiManagerServer::emitChanged(const char* property)
{
    // The list of property names ends with nullptr; sd-bus fetches the value through the table's
    // getter, so a derived getter decides what is sent.
    bus::check(sd_bus_emit_properties_changed(bus_.get(), path_.c_str(),
                                              interfaceName, property, nullptr),
               "sd_bus_emit_properties_changed");
}

bool WifiManagerServer::autoConnect() const
{
    return autoConnect_;
}

bool WifiManagerServer::autoConnect(bool value, bool skipSignal)
{
    // Emits only on an actual change, and skipSignal lets a caller update silently; stored false
    // with value true and skipSignal false stores true and emits AutoConnect.
    if (value != autoConnect_)
    {
        autoConnect_ = value;
        if (!skipSignal)
        {
            emitChanged("AutoConnect");
        }
    }
    return autoConnect_;
}

bool WifiManagerServer::autoConnect(bool value)
{
    return autoConnect(value, false);
}

std::string WifiManagerServer::sSID() const
{
    return sSID_;
}

std::string WifiManagerServer::sSID(std::string value, bool skipSignal)
{
    // Same rule as AutoConnect: an equal string changes nothing and emits nothing.
    if (value != sSID_)
    {
        sSID_ = std::move(value);
        if (!skipSignal)
        {
            emitChanged("SSID");
        }
    }
    return sSID_;
}

std::string WifiManagerServer::sSID(std::string value)
{
    return sSID(std::move(value), false);
}

bool WifiManagerServer::status() const
{
    return status_;
}

bool WifiManagerServer::status(bool value, bool skipSignal)
{
    // Same rule again: only a change is stored and, unless skipped, signalled.
    if (value != status_)
    {
        status_ = value;
        if (!skipSignal)
        {
            emitChanged("Status");
        }
    }
    return status_;
}

bool WifiManagerServer::status(bool value)
{
    return status(value, false);
}

std::map<std::string, WifiManagerServer::PropertyValue>
WifiManagerServer::properties() const
{
    // std::map orders the keys AutoConnect, SSID, Status; the getters are virtual, so for
    // WifiManager the SSID and Status reads each run the status script, twice per call.
    return {
        {"AutoConnect", autoConnect()}, {"SSID", sSID()}, {"Status", status()}};
}

void WifiManagerServer::emitObjectAdded()
{
    bus_.emitObjectAdded(path_);
}

} // namespace kelvo::wifi
