// Inside the sandbox: any request of 0 to 300 bytes, with any content, gets a
// documented answer from the BIOS, security, inventory and host Wi-Fi
// commands, through the IPMI daemon and in-process (exactly-sized request
// buffers, for ASan or valgrind).
#include "bios/event_logging.hpp"
#include "bios/get_fw_info.hpp"
#include "bios/set_error_warnings.hpp"
#include "bus/bus.hpp"
#include "commands.hpp"
#include "exact_request.hpp"
#include "frame/dbus.hpp"
#include "hostwifi/get_wifi_config.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/set_begin_end_send_spd.hpp"
#include "inventory/set_cpu_info.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"
#include "sandbox_clients.hpp"
#include "security/get_chassis_intrusion_clear_req_action.hpp"
#include "security/get_tpm_status.hpp"
#include "security/set_chassis_intrusion_status.hpp"
#include "settings_clients.hpp"

#include <gtest/gtest.h>
#include <set>

namespace
{

using namespace oem_sandbox;

// One row per fuzzed command: its daemon number, the handler for in-process calls, and the largest
// response length allowed.
struct Command
{
    uint8_t cmd;
    ipmid_callback_t handler;
    std::set<uint8_t> codes; // every completion code it may answer
    size_t longestResponse;
};

// 0x7E answers two bytes (clear request and action).
const std::vector<Command> commands{
    {0x78, ipmi::ipmiOEMBIOSSetErrorWarnings, {0x00, 0xC7, 0xC9}, 0},
    {0x7A, ipmi::ipmiOEMBIOSEventLogging, {0x00, 0xC9}, 0},
    {0x7D, ipmi::ipmiOEMBIOSGetFWInfo, {0x00, 0xC7, 0xC9}, 12},
    {0x76, ipmi::ipmiOEMBIOSSetBeginEndSendSPD, {0x00, 0xC9}, 0},
    {0x77, ipmi::ipmiOEMBIOSSetDIMMPresenceSPDInfo, {0x00, 0xC9}, 0},
    {0x7B, ipmi::ipmiOEMBIOSSetPCIInfo, {0x00, 0xC9}, 0},
    {0x7C, ipmi::ipmiOEMBIOSSetCPUInfo, {0x00, 0xC9}, 0},
    {0x7F, ipmi::ipmiOEMBIOSGetHDDInfo, {0x00, 0xC9}, 0},
    {0x80, ipmi::ipmiOEMBIOSGetTPMStatus, {0x00, 0xC7, 0xC9}, 0},
    {0x79, ipmi::ipmiOEMBIOSSetChassisIntrusionStatus, {0x00, 0xC9}, 0},
    {0x7E, ipmi::ipmiOEMBIOSGetChassisIntrusionClearReqAction, {0x00}, 2},
    // The seeded Wi-Fi texts: 14, 8 and 8 bytes with their length bytes.
    {0xA0, ipmi::ipmiHostGetWIFIConfig, {0x00}, 33},
};

// A nonzero completion code must come with no data, and no answer may exceed the command's longest
// response.
void expectDocumented(const Command& command, uint8_t cc, size_t dataLength)
{
    EXPECT_TRUE(command.codes.contains(cc)) << "code " << int(cc);
    if (cc != 0x00)
    {
        EXPECT_EQ(dataLength, 0u);
    }
    EXPECT_LE(dataLength, command.longestResponse);
}

class HandlerFuzzTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resetServices();
        // The TPM policy in force, so that every TPM state is acted on.
        setSetting(tpmPolicyPath, tpmPolicyInterface, "TPMEnable", "b", "true");
    }
};

TEST_F(HandlerFuzzTest, ThroughTheDaemon)
{
    // Fixed seeds (300 here, 301 in process) make each run send the same requests.
    std::mt19937 random(300);
    for (const auto& command : commands)
    {
        // Every length from 0 through longestFuzzedRequest inclusive is sent to each command.
        for (size_t length = 0; length <= oem_test::longestFuzzedRequest;
             ++length)
        {
            const auto request = oem_test::randomRequest(length, random);
            const auto bytes = request.bytes();
            const auto answer =
                execute(command.cmd, {bytes.begin(), bytes.end()});
            SCOPED_TRACE("command " + std::to_string(command.cmd) + ", " +
                         std::to_string(length) + " bytes");
            expectDocumented(command, answer.cc, answer.data.size());
        }
    }
}

TEST_F(HandlerFuzzTest, InProcess)
{
    // The handlers called directly use the global ipmi::dbus; it is reset to an empty Bus at the
    // end.
    ipmi::dbus = bus::Bus::openSystem();
    std::mt19937 random(301);
    // A 64 KiB response buffer, refilled with 0x5A before each call.
    std::vector<uint8_t> response(64 * 1024);
    for (const auto& command : commands)
    {
        for (size_t length = 0; length <= oem_test::longestFuzzedRequest;
             ++length)
        {
            // Three random contents for each length.
            for (int round = 0; round < 3; ++round)
            {
                const auto request = oem_test::randomRequest(length, random);
                std::fill(response.begin(), response.end(), 0x5A);
                // dataLength goes in as the request length and comes back as the response length
                // the handler wrote.
                size_t dataLength = length;
                const auto cc =
                    command.handler(ipmi::netFnOem, command.cmd, request.data(),
                                    response.data(), &dataLength, nullptr);
                SCOPED_TRACE("command " + std::to_string(command.cmd) + ", " +
                             std::to_string(length) + " bytes");
                expectDocumented(command, cc, dataLength);
            }
        }
    }
    ipmi::dbus = bus::Bus{};
}

} // namespace
