#include "commands.hpp"

#include "bios/event_logging.hpp"
#include "bios/get_fw_info.hpp"
#include "bios/set_error_warnings.hpp"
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

namespace ipmi
{

// Registered commands, in registration order:
// commands: 0xFF 0x76 0x77 0x78 0x79 0x7E 0x7C 0x7A 0x7D 0xA0 0x7B 0x7F 0x80
// Only the catch-all and 0x76 are open to User sessions; every other
// command needs Administrator.
//
// Constant-initialised: the load-time registration may run before any
// dynamic initialiser of the provider.
constinit const std::array<CommandRow, 13> commandTable{{
    {IPMI_CMD_WILDCARD, ipmiOEMWildcard, PRIVILEGE_USER},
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

} // namespace ipmi
