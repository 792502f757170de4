#pragma once

#include <string>
#include <vector>

// The argument vectors handed to the Wi-Fi script, without the script's own
// path. Each element reaches the script as one argument, unchanged: no shell
// ever sees them.
namespace kelvo::wifi::commands
{

std::vector<std::string> scan();
std::vector<std::string> status();
std::vector<std::string> disconnect();
std::vector<std::string> getIp();

// connect -s <ssid> [-k <key>] [-i]: the key only when it is not empty,
// -i only when an address is wanted.
std::vector<std::string> connect(const std::string& ssid,
                                 const std::string& key, bool getIp);

} // namespace kelvo::wifi::commands
