#include "wifi_manager.hpp"

#include "logging/journal.hpp"
#include "script_commands.hpp"

namespace phosphor::network
{

namespace commands = kelvo::wifi::commands;
using logging::Priority;

namespace
{

constexpr auto noConnection = "None";

} // namespace

WifiManager::WifiManager(bus::Bus& bus, std::string path,
                         kelvo::wifi::ScriptRunner script,
                         kelvo::wifi::AutoConnectStore store)
    : WifiManagerServer(bus, std::move(path)), script_(std::move(script)),
      store_(std::move(store))
{
    announce();
    store_.createDirectory();
    store_.removeLeftovers();
    restoreAutoConnect();
}

void WifiManager::announce()
{
    try
    {
        emitObjectAdded();
    }
    catch (const bus::Error&)
    {
        // The status query behind SSID and Status failed; the object still
        // serves and clients learn its state by reading it.
    }
}

void WifiManager::restoreAutoConnect()
{
    autoConnect_ = store_.restore();
    WifiManagerServer::autoConnect(autoConnect_);
}

std::vector<std::string> WifiManager::scan()
{
    logging::log(Priority::info, "Wifi scanning initiated");
    return script_.readOutput(commands::scan());
}

void WifiManager::disconnect()
{
    logging::log(Priority::info, "Wifi disconnect initiated");
    script_.startInBackground(commands::disconnect());
}

void WifiManager::connect(std::string ssid, std::string key, bool getIp)
{
    script_.startInBackground(commands::connect(ssid, key, getIp));
}

void WifiManager::getIp()
{
    logging::log(Priority::info, "Wifi getIp");
    script_.runToEnd(commands::getIp());
}

bool WifiManager::autoConnect() const
{
    return autoConnect_;
}

bool WifiManager::autoConnect(bool value)
{
    if (value != autoConnect_)
    {
        autoConnect_ = value;
        WifiManagerServer::autoConnect(value);
        if (value)
        {
            store_.saveEnabled();
        }
    }
    if (value)
    {
        logging::log(Priority::info,
                     "Enable WiFi Auto Connect after BMC reboot.");
    }
    else
    {
        store_.remove();
        logging::log(Priority::info,
                     "Disable WiFi Auto Connect after BMC reboot.");
    }
    return value;
}

std::vector<std::string> WifiManager::queryStatus() const
{
    return script_.readOutput(commands::status());
}

std::string WifiManager::sSID() const
{
    const auto lines = queryStatus();
    return lines.empty() ? noConnection : lines.front();
}

bool WifiManager::status() const
{
    const auto lines = queryStatus();
    return !lines.empty() && lines.front() != noConnection;
}

} // namespace phosphor::network
