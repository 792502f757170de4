#!/usr/bin/env bash
# The shipped provider as a BMC image's loader sees it: the libraries it
# needs, the names it exports, and the two functions it leaves for the IPMI
# daemon's executable to provide.
# Usage: exports_test.sh PROVIDER
set -uo pipefail
source "$(dirname "$0")/../../../tests/shell/asserts.sh"
provider=$1

lines() { printf '%s\n' "$@" | sort; }

# Symbols of a readelf table (--dyn-syms or --syms) as "BIND NDX NAME",
# names still mangled.
symbols() {
    readelf "$1" -W "$provider" |
        awk '$1 ~ /^[0-9]+:$/ && $8 != "" {print $5, $7, $8}'
}
# Demangled names of such lines, without their argument lists.
names() { cut -d' ' -f3 | c++filt | sed 's/(.*//' | sort -u; }

allowed=(libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 libsystemd.so.0)
needed=$(readelf -d -W "$provider" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
grep -qxF libsystemd.so.0 <<<"$needed" || fail "libsystemd.so.0 is not needed: $needed"
for library in $needed; do
    [[ " ${allowed[*]} " == *" $library "* ]] || fail "needs $library"
done

# Unversioned global references: what only the daemon's executable defines.
# size_t is unsigned long on 64-bit hosts, unsigned int on 32-bit ARM.
if readelf -h "$provider" | grep -q 'Class:.*ELF64'; then
    size_type='unsigned long'
else
    size_type='unsigned int'
fi
from_daemon=$(symbols --dyn-syms | awk '$1 == "GLOBAL" && $2 == "UND" && $3 !~ /@/' |
    cut -d' ' -f3 | c++filt | sort)
expect_eq "$from_daemon" "$(lines \
    "ipmi_register_callback(unsigned char, unsigned char, void*, unsigned char (*)(unsigned char, unsigned char, void*, void*, $size_type*, void*), CommandPrivilege)" \
    'ipmid_get_sd_bus_connection()')" "functions left to the daemon"

handlers=(
    ipmi::ipmiOEMWildcard
    ipmi::ipmiOEMBIOSSetBeginEndSendSPD
    ipmi::ipmiOEMBIOSSetDIMMPresenceSPDInfo
    ipmi::ipmiOEMBIOSSetErrorWarnings
    ipmi::ipmiOEMBIOSSetChassisIntrusionStatus
    ipmi::ipmiOEMBIOSGetChassisIntrusionClearReqAction
    ipmi::ipmiOEMBIOSSetCPUInfo
    ipmi::ipmiOEMBIOSEventLogging
    ipmi::ipmiOEMBIOSGetFWInfo
    ipmi::ipmiHostGetWIFIConfig
    ipmi::ipmiOEMBIOSSetPCIInfo
    ipmi::ipmiOEMBIOSGetHDDInfo
    ipmi::ipmiOEMBIOSGetTPMStatus
)
inventory=(
    ipmi::updateInventory ipmi::getObjectMap ipmi::getCPUObjectMap
    ipmi::updatePCI_Inventory ipmi::getPCIObjectMap
    ipmi::updateHDD_Inventory ipmi::getHDDObjectMap
)
decoders=(
    oem_orsk_parse_warning_message
    oem_dimm_spd_get_manufacturer_name oem_dimm_spd_get_part_number
    oem_dimm_spd_get_serial_number oem_dimm_spd_get_memory_capacity
    oem_dimm_spd_get_type oem_dimm_spd_get_revision
    oem_dimm_spd_get_memory_nominal_votage oem_dimm_spd_get_memory_bus_width
    oem_dimm_spd_get_memory_ranks trim_string
    get_pci_vendorid_device_id get_pci_board_subsystem_vendorID
    get_pci_board_port get_pci_board_speed get_pci_board_port_width
    get_hdd_port parse_hdd_info
)
exported=$(symbols --dyn-syms | awk '$1 == "GLOBAL" && $2 != "UND"' | names)
defined=$(symbols --syms | awk '$2 != "UND"' | names)

# Exactly the listed names are exported: the handlers, the bus handle and
# the decoders always, the inventory functions once the provider has them.
want=("${handlers[@]}" ipmi::dbus "${decoders[@]}")
for name in "${inventory[@]}"; do
    grep -qxF -- "$name" <<<"$defined" && want+=("$name")
done
expect_eq "$exported" "$(lines "${want[@]}")" "exported names"

((failures == 0))
