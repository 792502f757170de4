SUMMARY = "Allowlisted Zorsko OEM IPMI commands"
DESCRIPTION = "The Zorsko OEM commands that the host may send when the IPMI daemon restricts host commands"

# The list is this layer's own file (zorsko-ipmi-oem-whitelist/); see
# kelvo-bmc-oem-source.inc for the licence the integrator sets.
LICENSE = "CLOSED"

inherit native
inherit phosphor-ipmi-host-whitelist
