// The registration table, and the catch-all, which only answers "invalid
// command".
#include "bios/event_logging.hpp"
#include "bios/get_fw_info.hpp"
#include "bios/set_error_warnings.hpp"
#include "exact_request.hpp"
#include "frame/command_table.hpp"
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

#include <array>
#include <gtest/gtest.h>

namespace
{

using namespace ipmi;

TEST(CommandTableTest, ThirteenRowsInRegistrationOrder)
{
    struct Row
    {
        ipmi_cmd_t command;
        ipmid_callback_t handler;
        CommandPrivilege privilege;
    };
    const std::array<Row, 13> expected{{
        {0xFF, ipmiOEMWildcard, PRIVILEGE_USER},
        {0x76, ipmiOEMBIOSSetBeginEndSendSPD, PRIVILEGE_USER},
        {0x77, ipmiOEMBIOSSetDIMMPresenceSPDInfo, PRIVILEGE_ADMIN},
        {0x78, ipmiOEMBIOSSetErrorWarnings, PRIVILEGE_ADMIN},
        {0x79, ipmiOEMBIOSSetChassisIntrusionStatus, PRIVILEGE_ADMIN},
        {0x7E, ipmiOEMBIOSGetChassisIntrusionClearReqAction, PRIVILEGE_ADMIN},
        {0x7C, ipmiOEMBIOSSetCPUInfo, PRIVILEGE_ADMIN},
        {0x7A, ipmiOEMBIOSEventLogging, PRIVILEGE_ADMIN},
        {0x7D, ipmiOEMBIOSGetFWInfo, PRIVILEGE_ADMIN},
        {0xA0, ipmiHostGetWIFIConfig, PRIVILEGE_ADMIN},
        {0x7B, ipmiOEMBIOSSetPCIInfo, PRIVILEGE_ADMIN},
        {0x7F, ipmiOEMBIOSGetHDDInfo, PRIVILEGE_ADMIN},
        {0x80, ipmiOEMBIOSGetTPMStatus, PRIVILEGE_ADMIN},
    }};
    EXPECT_EQ(netFnOem, 0x3A);
    ASSERT_EQ(commandTable.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(commandTable[i].command, expected[i].command);
        EXPECT_EQ(commandTable[i].handler, expected[i].handler);
        EXPECT_EQ(commandTable[i].privilege, expected[i].privilege);
    }
}

// Whatever the request, these answer 0xC1 with no data.
TEST(CommandTableTest, InvalidCommandAnswersCarryNoData)
{
    const std::vector<std::pair<const char*, ipmid_callback_t>> handlers{
        {"ipmiOEMWildcard", ipmiOEMWildcard},
    };
    std::mt19937 random(0xC1);
    std::vector<uint8_t> response(64 * 1024, 0x5A);
    for (const auto& [name, handler] : handlers)
    {
        SCOPED_TRACE(name);
        for (size_t length = 0; length <= oem_test::longestFuzzedRequest;
             ++length)
        {
            const auto request = oem_test::randomRequest(length, random);
            size_t dataLength = length;
            ASSERT_EQ(handler(netFnOem, 0x81, request.data(), response.data(),
                              &dataLength, nullptr),
                      0xC1);
            ASSERT_EQ(dataLength, 0u);
        }
    }
}

} // namespace
