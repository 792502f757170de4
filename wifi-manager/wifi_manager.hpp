#pragma once

#include "auto_connect_store.hpp"
#include "script_runner.hpp"
#include "wifi_manager_server.hpp"

#include <optional>
#include <string>
#include <vector>

namespace phosphor::network
{

// The daemon's one D-Bus object: hands every action and query to the Wi-Fi
// script and keeps the auto-connect choice across restarts.
class WifiManager : public kelvo::wifi::WifiManagerServer
{
  public:
    // Registers the object at `path`, announces it at once with
    // InterfacesAdded (going on without it when the status query behind the
    // announcement fails), creates the state directory and restores the
    // auto-connect flag (removing what an interrupted save left behind),
    // announcing it with PropertiesChanged when it is set.
    // Throws bus::Error when the object cannot be registered and
    // std::filesystem::filesystem_error when the state directory cannot be
    // created or the state file's status cannot be determined.
    WifiManager(bus::Bus& bus, std::string path,
                kelvo::wifi::ScriptRunner script,
                kelvo::wifi::AutoConnectStore store);

    // Runs "scan"; hands on its output entries. Throws
    // kelvo::wifi::ScriptError.
    void scan(const StringSink& addString) override;
    // Starts "disconnect" and returns at once; a script that cannot be
    // started is logged at error priority.
    void disconnect() override;
    // Starts "connect -s <ssid> [-k <key>] [-i]" and returns at once; a
    // script that cannot be started is logged at error priority.
    void connect(std::string ssid, std::string key, bool getIp) override;
    // Runs "connect -i" to its end or the time limit.
    void getIp() override;

    using WifiManagerServer::autoConnect;
    using WifiManagerServer::sSID;
    using WifiManagerServer::status;

    bool autoConnect() const override;
    // A client's write: persists the choice, announces a change and logs
    // the choice on every write, changed or not; returns `value`.
    bool autoConnect(bool value) override;

    // The first line of "status", or "None" when it prints nothing. Throws
    // kelvo::wifi::ScriptError.
    std::string sSID() const override;
    // Whether "status" prints a first line other than "None". Throws
    // kelvo::wifi::ScriptError.
    bool status() const override;

  private:
    void announce();
    void restoreAutoConnect();
    // The first entry of "status", if it prints any.
    std::optional<std::string> firstStatusEntry() const;
    // Starts `args` in the background; logs why when that fails.
    void startInBackground(const char* operation,
                           const std::vector<std::string>& args) const;

    kelvo::wifi::ScriptRunner script_;
    kelvo::wifi::AutoConnectStore store_;
    bool autoConnect_ = false;
};

} // namespace phosphor::network
