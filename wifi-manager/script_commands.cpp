/*
 * Builds the fixed argument vectors for the script's commands; only connect varies, taking the
 * SSID and key verbatim as separate arguments.
 */
#include "script_commands.hpp"

namespace kelvo::wifi::commands
{

std::vector<std::string> scan()
{
    return {"scan"};
}

std::vector<std::string> status()
{
    return {"status"};
}

std::vector<std::string> disconnect()
{
    return {"disconnect"};
}

// Same -i flag as connect, but with no -s, so no network is named.
std::vector<std::string> getIp()
{
    return {"connect", "-i"};
}

std::vector<std::string> connect(const std::string& ssid,
                                 const std::string& key, bool getIp)
{
    std::vector<std::string> args{"connect", "-s", ssid};
    if (!key.empty())
    {
        args.insert(args.end(), {"-k", key});
    }
    if (getIp)
    {
        args.emplace_back("-i");
    }
    return args;
}

} // namespace kelvo::wifi::commands
