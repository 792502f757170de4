// This program stands where the BMC's IPMI daemon stands: its executable
// defines and exports the provider API's two functions, dlopen()s the built
// provider as the daemon loads it, and sees what the provider registers.
#include "ipmid/api.hpp"
#include "support/private_bus.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Registration
{
    ipmi_netfn_t netfn;
    ipmi_cmd_t cmd;
    ipmi_context_t context;
    ipmid_callback_t handler;
    int privilege;
};

std::vector<Registration> registrations;
sd_bus* connection = nullptr;
int connectionRequests = 0;

} // namespace

void ipmi_register_callback(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                            ipmi_context_t context, ipmid_callback_t handler,
                            ipmi_cmd_privilege_t privilege)
{
    registrations.push_back({netfn, cmd, context, handler, privilege});
}

sd_bus* ipmid_get_sd_bus_connection()
{
    ++connectionRequests;
    return connection;
}

namespace
{

// The mangled name of a handler of namespace ipmi: its size_t* argument is
// "unsigned long*" on 64-bit hosts and "unsigned int*" on 32-bit ARM.
std::string handlerSymbol(const std::string& name)
{
    const char* sizeType = sizeof(std::size_t) == 8 ? "m" : "j";
    return "_ZN4ipmi" + std::to_string(name.size()) + name + "EhhPvS0_P" +
           sizeType + "S0_";
}

class ProviderLoadTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        const char* provider = std::getenv("ZORSKOEMCMDS");
        ASSERT_NE(provider, nullptr) << "ZORSKOEMCMDS names the provider";
        bus = daemon.connect();
        connection = bus.get();
        registrations.clear();
        connectionRequests = 0;
        // As the daemon loads every provider.
        handle = dlopen(provider, RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
    }

    void TearDown() override
    {
        if (handle != nullptr)
        {
            dlclose(handle);
        }
        connection = nullptr;
    }

    const Registration& registered(ipmi_cmd_t cmd)
    {
        for (const auto& r : registrations)
        {
            if (r.cmd == cmd)
            {
                return r;
            }
        }
        throw std::runtime_error("command not registered");
    }

    testing_support::PrivateBusDaemon daemon;
    bus::Bus bus;
    void* handle = nullptr;
};

TEST_F(ProviderLoadTest, RegistersThirteenCommandsInTableOrder)
{
    struct Expected
    {
        ipmi_cmd_t cmd;
        int privilege;
    };
    const std::vector<Expected> expected{
        {0xFF, 2}, {0x76, 2}, {0x77, 4}, {0x78, 4}, {0x79, 4},
        {0x7E, 4}, {0x7C, 4}, {0x7A, 4}, {0x7D, 4}, {0xA0, 4},
        {0x7B, 4}, {0x7F, 4}, {0x80, 4},
    };
    ASSERT_EQ(registrations.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("registration " + std::to_string(i + 1));
        EXPECT_EQ(registrations[i].netfn, 0x3A);
        EXPECT_EQ(registrations[i].cmd, expected[i].cmd);
        EXPECT_EQ(registrations[i].privilege, expected[i].privilege);
        EXPECT_EQ(registrations[i].context, nullptr);
        EXPECT_NE(registrations[i].handler, nullptr);
    }
    EXPECT_EQ(connectionRequests, 1);
}

TEST_F(ProviderLoadTest, RegisteredHandlersAreTheExportedOnes)
{
    const std::vector<std::pair<ipmi_cmd_t, std::string>> named{
        {0xFF, "ipmiOEMWildcard"},
        {0x78, "ipmiOEMBIOSSetErrorWarnings"},
        {0x7D, "ipmiOEMBIOSGetFWInfo"},
        {0x80, "ipmiOEMBIOSGetTPMStatus"},
    };
    for (const auto& [cmd, name] : named)
    {
        void* exported = dlsym(handle, handlerSymbol(name).c_str());
        EXPECT_NE(exported, nullptr) << name;
        EXPECT_EQ(reinterpret_cast<void*>(registered(cmd).handler), exported)
            << name;
    }
}

TEST_F(ProviderLoadTest, HandlersAnswerTheDaemonsCalls)
{
    std::vector<uint8_t> response(64 * 1024, 0x5A);

    // The catch-all, with an empty request as the daemon passes it: null.
    std::size_t length = 0;
    EXPECT_EQ(registered(0xFF).handler(0x3A, 0x81, nullptr, response.data(),
                                       &length, nullptr),
              0xC1);
    EXPECT_EQ(length, 0u);

    // The firmware query refuses a request of two bytes without data.
    uint8_t request[2] = {0x00, 0x01};
    length = sizeof(request);
    EXPECT_EQ(registered(0x7D).handler(0x3A, 0x7D, request, response.data(),
                                       &length, nullptr),
              0xC7);
    EXPECT_EQ(length, 0u);
}

} // namespace
