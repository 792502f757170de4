// The registration table, and the catch-all, which only answers "invalid
// command".
#include "bios/event_logging.hpp"
#include "bios/get_fw_info.hpp"
#include "bios/set_error_warnings.hpp"
#include "commands.hpp"
#include "exact_request.hpp"
#include "frame/wildcard.hpp"
#include "hostwifi/get_wifi_config.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/set_begin_end_send_spd.hpp"
#include "inventory/set_cpu_info.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"
#include "security/get_chassis_intrusion_clear_req_action.hpp"
#include "security/get_tpm_status.hpp"
#include "security/set_chassis_intrusion_status.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace
{

using namespace ipmi;

// The command numbers that the comment beside the table lists, in order.
std::vector<ipmi_cmd_t> listedCommands()
{
    // The command list is parsed from the source file named by OEM_COMMANDS_SOURCE, so the comment
    // beside the table and the table itself must change together.
    std::ifstream source(OEM_COMMANDS_SOURCE);
    const std::string marker = "// commands:";
    std::string line;
    while (std::getline(source, line))
    {
        if (line.starts_with(marker))
        {
            // The numbers after the marker are whitespace-separated and parsed in base 16, so both
            // "7e" and "0x7E" read as 126.
            std::istringstream numbers(line.substr(marker.size()));
            std::vector<ipmi_cmd_t> listed;
            std::string number;
            while (numbers >> number)
            {
                listed.push_back(
                    static_cast<ipmi_cmd_t>(std::stoul(number, nullptr, 16)));
            }
            // Only the first marked line is used; any later one is ignored.
            return listed;
        }
    }
    // A missing marker fails the test and returns an empty list, which the caller's size assertion
    // then stops at.
    ADD_FAILURE() << "no command list in " << OEM_COMMANDS_SOURCE;
    return {};
}

TEST(CommandTableTest, RegistersTheListedCommandsInTheirOrder)
{
    const auto listed = listedCommands();
    // The fixed count catches the comment and the table losing or gaining the same row together.
    ASSERT_EQ(listed.size(), 13u);
    ASSERT_EQ(commandTable.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(commandTable[i].command, listed[i]);
    }
}

TEST(CommandTableTest, EachCommandHasItsHandlerAndPrivilege)
{
    struct Served
    {
        ipmid_callback_t handler;
        CommandPrivilege privilege;
    };
    // Only the catch-all and 0x76 are open to User sessions.
    const std::map<ipmi_cmd_t, Served> served{
        {0xFF, {ipmiOEMWildcard, PRIVILEGE_USER}},
        {0x76, {ipmiOEMBIOSSetBeginEndSendSPD, PRIVILEGE_USER}},
        {0x77, {ipmiOEMBIOSSetDIMMPresenceSPDInfo, PRIVILEGE_ADMIN}},
        {0x78, {ipmiOEMBIOSSetErrorWarnings, PRIVILEGE_ADMIN}},
        {0x79, {ipmiOEMBIOSSetChassisIntrusionStatus, PRIVILEGE_ADMIN}},
        {0x7A, {ipmiOEMBIOSEventLogging, PRIVILEGE_ADMIN}},
        {0x7B, {ipmiOEMBIOSSetPCIInfo, PRIVILEGE_ADMIN}},
        {0x7C, {ipmiOEMBIOSSetCPUInfo, PRIVILEGE_ADMIN}},
        {0x7D, {ipmiOEMBIOSGetFWInfo, PRIVILEGE_ADMIN}},
        {0x7E, {ipmiOEMBIOSGetChassisIntrusionClearReqAction, PRIVILEGE_ADMIN}},
        {0x7F, {ipmiOEMBIOSGetHDDInfo, PRIVILEGE_ADMIN}},
        {0x80, {ipmiOEMBIOSGetTPMStatus, PRIVILEGE_ADMIN}},
        {0xA0, {ipmiHostGetWIFIConfig, PRIVILEGE_ADMIN}},
    };
    // Also pins the network function that the table is registered under.
    EXPECT_EQ(netFnOem, 0x3A);
    // Equal sizes plus the lookup below mean every table row is one of the thirteen commands in
    // the map.
    ASSERT_EQ(commandTable.size(), served.size());
    for (const auto& row : commandTable)
    {
        SCOPED_TRACE("command " + std::to_string(row.command));
        const auto expected = served.find(row.command);
        ASSERT_NE(expected, served.end());
        EXPECT_EQ(row.handler, expected->second.handler);
        EXPECT_EQ(row.privilege, expected->second.privilege);
    }
}

// Whatever the command number and the request, the catch-all answers 0xC1
// with no data.
TEST(CommandTableTest, TheCatchAllAnswersInvalidCommandWithNoData)
{
    // A fixed seed gives the same random requests on each run, so a failure can be reproduced.
    std::mt19937 random(0xC1);
    // A 64 KiB buffer filled with 0x5A; the answer is judged by the returned code and dataLength
    // only.
    std::vector<uint8_t> response(64 * 1024, 0x5A);
    // 0x75 and 0x81 lie just outside the registered 0x76 to 0x80 range, and 0xFF is the
    // catch-all's own row.
    for (const ipmi_cmd_t command : {0x75, 0x81, 0xFF})
    {
        SCOPED_TRACE("command " + std::to_string(command));
        // Lengths run from 0, an empty request with a null pointer, up to 300 bytes.
        for (size_t length = 0; length <= oem_test::longestFuzzedRequest;
             ++length)
        {
            const auto request = oem_test::randomRequest(length, random);
            size_t dataLength = length;
            ASSERT_EQ(ipmiOEMWildcard(netFnOem, command, request.data(),
                                      response.data(), &dataLength, nullptr),
                      0xC1);
            ASSERT_EQ(dataLength, 0u);
        }
    }
}

} // namespace
