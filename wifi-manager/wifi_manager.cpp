/*
 * Backs the Wi-Fi D-Bus object with a script and an on-disk flag: each method, and each SSID or
 * Status read, becomes a script command, while AutoConnect lives in memory and in the store.
 * Construction runs in a fixed order: the base registers the table, the object is announced, the
 * store is prepared, and then the saved flag is restored. The local autoConnect_ is what clients
 * read; the base's copy only decides when PropertiesChanged is sent.
 */
#include "wifi_manager.hpp"

#include "logging/journal.hpp"
#include "script_commands.hpp"

namespace phosphor::network
{

namespace commands = kelvo::wifi::commands;
using logging::Priority;

namespace
{

// Reported as the SSID when nothing is connected; a status line equal to it also counts as not
// connected.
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
    // The local value is set before the base setter, so the PropertiesChanged it emits carries the
    // restored value, because that signal reads through the overridden getter; a restored false
    // equals the base's initial false, so no signal is sent.
    autoConnect_ = store_.restore();
    WifiManagerServer::autoConnect(autoConnect_);
}

void WifiManager::scan(const StringSink& addString)
{
    logging::log(Priority::info, "Wifi scanning initiated");
    script_.readOutput(commands::scan(), addString);
}

void WifiManager::disconnect()
{
    logging::log(Priority::info, "Wifi disconnect initiated");
    startInBackground("disconnect", commands::disconnect());
}

void WifiManager::connect(std::string ssid, std::string key, bool getIp)
{
    startInBackground("connect", commands::connect(ssid, key, getIp));
}

void WifiManager::startInBackground(const char* operation,
                                    const std::vector<std::string>& args) const
{
    // The reply goes out regardless: the journal is where the failure shows.
    if (const auto failure = script_.startInBackground(args))
    {
        logging::log(Priority::err,
                     std::string("Wifi ") + operation + ": cannot start " +
                         script_.script().string() + ": " + failure.message());
    }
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
    // The base setter and the save run only on a change, so repeating true neither emits nor saves
    // again.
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
        // Unlike the save, the removal runs on every false write, changed or not.
        store_.remove();
        logging::log(Priority::info,
                     "Disable WiFi Auto Connect after BMC reboot.");
    }
    return value;
}

std::optional<std::string> WifiManager::firstStatusEntry() const
{
    std::optional<std::string> first;
    // The script's output is read to the end, but only the first entry is kept; for output
    // "HomeNet" then "x", the result is "HomeNet".
    script_.readOutput(commands::status(),
                       [&first](const std::string& entry)
                       {
                           if (!first)
                           {
                               first = entry;
                           }
                       });
    return first;
}

std::string WifiManager::sSID() const
{
    return firstStatusEntry().value_or(noConnection);
}

bool WifiManager::status() const
{
    const auto first = firstStatusEntry();
    // No output, or a first line of exactly "None", gives false; "HomeNet" gives true.
    return first && *first != noConnection;
}

} // namespace phosphor::network
