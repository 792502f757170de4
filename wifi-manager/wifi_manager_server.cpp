#include "wifi_manager_server.hpp"

#include <functional>

namespace kelvo::wifi
{

WifiManagerServer::WifiManagerServer(bus::Bus& bus, std::string path)
    : bus_(bus), path_(std::move(path)), interface_(bus, path_, interfaceName)
{
    interface_.addMethod(
        "Scan", "", "as",
        [this](bus::Message&, bus::Message& reply)
        {
            auto* message = reply.get();
            bus::check(
                sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "s"),
                "sd_bus_message_open_container");
            scan(
                [message](const std::string& text)
                {
                    bus::check(sd_bus_message_append_basic(
                                   message, SD_BUS_TYPE_STRING, text.c_str()),
                               "sd_bus_message_append_basic");
                });
            bus::check(sd_bus_message_close_container(message),
                       "sd_bus_message_close_container");
        });
    interface_.addMethod("Disconnect",
                         std::function<void()>([this] { disconnect(); }));
    interface_.addMethod(
        "Connect",
        std::function<void(std::string, std::string, bool)>(
            [this](std::string ssid, std::string key, bool getIp)
            { connect(std::move(ssid), std::move(key), getIp); }),
        {"ssid", "key", "getIp"});
    interface_.addMethod("GetIp", std::function<void()>([this] { getIp(); }));

    // In this order PropertiesChanged lists them.
    interface_.addProperty<bool>(
        "AutoConnect", [this] { return autoConnect(); },
        [this](bool value) { autoConnect(value); });
    interface_.addProperty<std::string>("SSID", [this] { return sSID(); });
    interface_.addProperty<bool>("Status", [this] { return status(); });
    interface_.publish();
}

bool WifiManagerServer::autoConnect() const
{
    return autoConnect_;
}

bool WifiManagerServer::autoConnect(bool value, bool skipSignal)
{
    if (value != autoConnect_)
    {
        autoConnect_ = value;
        if (!skipSignal)
        {
            interface_.emitChanged({"AutoConnect"});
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
    if (value != sSID_)
    {
        sSID_ = std::move(value);
        if (!skipSignal)
        {
            interface_.emitChanged({"SSID"});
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
    if (value != status_)
    {
        status_ = value;
        if (!skipSignal)
        {
            interface_.emitChanged({"Status"});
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
    return {
        {"AutoConnect", autoConnect()}, {"SSID", sSID()}, {"Status", status()}};
}

void WifiManagerServer::emitObjectAdded()
{
    bus_.emitObjectAdded(path_);
}

} // namespace kelvo::wifi
