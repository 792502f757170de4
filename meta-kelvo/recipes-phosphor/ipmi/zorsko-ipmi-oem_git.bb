SUMMARY = "Zorsko OEM IPMI commands"
DESCRIPTION = "IPMI provider library serving the OEM commands of network function 0x3A"

require recipes-phosphor/kelvo-bmc-oem/kelvo-bmc-oem-source.inc

inherit meson pkgconfig obmc-phosphor-ipmiprovider-symlink

# The IPMI daemon's executable provides the two functions the provider
# calls, so no IPMI daemon library is linked; the daemon's recipe is a build
# dependency, as for every provider, so that the build sees the daemon's own
# declaration of them (ipmid/api.h, pkg-config libipmid).
DEPENDS += "systemd phosphor-ipmi-host"

# Only the provider: the Wi-Fi manager has its own recipe.
EXTRA_OEMESON = "-Dtests=disabled -Dwifi_manager=disabled"

HOSTIPMI_PROVIDER_LIBRARY += "libzorskoemcmds.so"

FILES:${PN}:append = " ${libdir}/ipmid-providers/lib*${SOLIBS}"
FILES:${PN}:append = " ${libdir}/host-ipmid/lib*${SOLIBS}"
FILES:${PN}-dev:append = " ${libdir}/ipmid-providers/lib*${SOLIBSDEV}"
