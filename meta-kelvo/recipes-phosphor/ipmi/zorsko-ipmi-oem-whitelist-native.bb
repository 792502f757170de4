SUMMARY = "Allowlisted Zorsko OEM IPMI commands"
DESCRIPTION = "The Zorsko OEM commands that the host may send when the IPMI daemon restricts host commands"

# The list is this layer's own file (zorsko-ipmi-oem-whitelist/).
LICENSE = "Apache-2.0"
LIC_FILES_CHKSUM = "file://${COMMON_LICENSE_DIR}/Apache-2.0;md5=89aea4e17d99a7cacdbeed46a0096b10"

inherit native
inherit phosphor-ipmi-host-whitelist
