// The layer's IPMI allowlist against what the built provider registers when
// a loader dlopen()s it as the BMC's IPMI daemon does: every command of the
// provider must be listed, by the name of its handler, and nothing else, so
// a command added to the provider's table cannot be left out of the list.
#include "ipmid/api.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Command = std::pair<ipmi_netfn_t, ipmi_cmd_t>;

std::map<Command, ipmid_callback_t> registrations;

} // namespace

void ipmi_register_callback(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                            ipmi_context_t /*context*/,
                            ipmid_callback_t handler,
                            ipmi_cmd_privilege_t /*privilege*/)
{
    registrations[{netfn, cmd}] = handler;
}

sd_bus* ipmid_get_sd_bus_connection()
{
    // Registration needs no bus; the provider only keeps the handle.
    return nullptr;
}

namespace
{

struct AllowlistEntry
{
    Command command;
    std::string name;
    std::string line;
};

std::string requiredEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
    {
        throw std::runtime_error(std::string(name) + " is not set");
    }
    return value;
}

// Reads the conf as the IPMI daemon's build turns it into its allowlist: text
// from '#' on is dropped, then each non-empty line is "NETFN:CMD" followed by
// a "//" comment; the daemon's generator takes exactly four characters after
// the colon as the command, so both numbers must be "0x" and two digits.
// A line that does not have that form is returned with an empty name.
std::vector<AllowlistEntry> readAllowlist(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path);
    }
    static const std::regex entry(
        R"(^0x([0-9A-Fa-f]{2}):0x([0-9A-Fa-f]{2})[ \t]+//([A-Za-z_][A-Za-z0-9_]*)[ \t]*$)");
    std::vector<AllowlistEntry> entries;
    std::string line;
    while (std::getline(in, line))
    {
        line = line.substr(0, line.find('#'));
        if (line.empty())
        {
            continue;
        }
        std::smatch match;
        if (!std::regex_match(line, match, entry))
        {
            entries.push_back({{0, 0}, "", line});
            continue;
        }
        entries.push_back(
            {{static_cast<ipmi_netfn_t>(std::stoul(match[1], nullptr, 16)),
              static_cast<ipmi_cmd_t>(std::stoul(match[2], nullptr, 16))},
             match[3],
             line});
    }
    return entries;
}

std::string hex(const Command& command)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02X:0x%02X", command.first,
                  command.second);
    return text;
}

// The unqualified name of the exported function at `handler`, as the loaded
// provider's dynamic symbol table gives it.
std::string handlerName(ipmid_callback_t handler)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(handler), &info) == 0 ||
        info.dli_sname == nullptr ||
        info.dli_saddr != reinterpret_cast<void*>(handler))
    {
        return "<no exported symbol>";
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
        &std::free);
    std::string name = status == 0 ? demangled.get() : info.dli_sname;
    name = name.substr(0, name.find('('));
    const auto scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

class AllowlistTest : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        registrations.clear();
        handle = dlopen(requiredEnv("ZORSKOEMCMDS").c_str(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        ASSERT_FALSE(registrations.empty());
    }

    static void TearDownTestSuite()
    {
        if (handle != nullptr)
        {
            dlclose(handle);
            handle = nullptr;
        }
    }

    // What the allowlist must hold: every registered command but the
    // catch-all. The daemon's filter looks up the command a request names,
    // so an entry for 0xFF would only let through a request for command
    // 0xFF; the catch-all answers no other command of a restricted host.
    static std::map<Command, std::string> expectedEntries()
    {
        std::map<Command, std::string> expected;
        for (const auto& [command, handler] : registrations)
        {
            if (command.second != IPMI_CMD_WILDCARD)
            {
                expected[command] = handlerName(handler);
            }
        }
        return expected;
    }

    static inline void* handle = nullptr;
    const std::vector<AllowlistEntry> entries =
        readAllowlist(requiredEnv("ALLOWLIST_CONF"));
};

TEST_F(AllowlistTest, EveryLineIsAnEntryTheDaemonsGeneratorReads)
{
    for (const auto& entry : entries)
    {
        EXPECT_FALSE(entry.name.empty())
            << "not \"0xNN:0xNN    //<handler>\": " << entry.line;
    }
}

TEST_F(AllowlistTest, ListsEachRegisteredCommandOnceByItsHandler)
{
    std::map<Command, std::string> listed;
    for (const auto& entry : entries)
    {
        EXPECT_TRUE(listed.emplace(entry.command, entry.name).second)
            << "listed twice: " << entry.line;
    }
    const auto expected = expectedEntries();
    ASSERT_FALSE(expected.empty());
    for (const auto& [command, name] : expected)
    {
        const auto found = listed.find(command);
        if (found == listed.end())
        {
            ADD_FAILURE() << "registered but not allowlisted: " << hex(command)
                          << " (" << name << ")";
            continue;
        }
        EXPECT_EQ(found->second, name)
            << "netfn " << int(command.first) << " cmd " << int(command.second)
            << " names another handler";
    }
    for (const auto& [command, name] : listed)
    {
        EXPECT_TRUE(expected.contains(command))
            << "allowlisted but not registered: " << name;
    }
}

} // namespace
