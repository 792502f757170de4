// The argument vectors handed to the Wi-Fi script.
#include "script_commands.hpp"

#include <gtest/gtest.h>

namespace
{

namespace commands = kelvo::wifi::commands;
using Args = std::vector<std::string>;

TEST(ScriptCommandsTest, FixedCommands)
{
    EXPECT_EQ(commands::scan(), Args{"scan"});
    EXPECT_EQ(commands::status(), Args{"status"});
    EXPECT_EQ(commands::disconnect(), Args{"disconnect"});
    // getIp reuses the connect verb with only the "-i" flag, so no "-s" or SSID is passed.
    EXPECT_EQ(commands::getIp(), (Args{"connect", "-i"}));
}

TEST(ScriptCommandsTest, ConnectCarriesEachValueAsOneArgument)
{
    struct Case
    {
        std::string ssid;
        std::string key;
        bool getIp;
        Args expected;
    };
    // Blanks, quotes, command substitutions, a semicolon and a newline: the expected vectors carry
    // this string unchanged as one element, so connect must neither split nor quote it.
    const std::string hostile = "a b 'c' \"d\" $(id) `id`; rm -rf /\nx";
    // An empty key drops "-k" altogether, while an empty SSID still gives "-s" followed by an
    // empty argument; values that look like flags stay in their own places.
    const Case cases[] = {
        {"HomeNet", "", false, {"connect", "-s", "HomeNet"}},
        {"HomeNet", "", true, {"connect", "-s", "HomeNet", "-i"}},
        {"HomeNet",
         "secret",
         false,
         {"connect", "-s", "HomeNet", "-k", "secret"}},
        {"HomeNet",
         "secret",
         true,
         {"connect", "-s", "HomeNet", "-k", "secret", "-i"}},
        {"", "", false, {"connect", "-s", ""}},
        {hostile,
         hostile,
         true,
         {"connect", "-s", hostile, "-k", hostile, "-i"}},
        {"-i", "-s", false, {"connect", "-s", "-i", "-k", "-s"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(commands::connect(c.ssid, c.key, c.getIp), c.expected)
            << "ssid " << c.ssid << " key " << c.key << " getIp " << c.getIp;
    }
}

} // namespace
