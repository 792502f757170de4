SUMMARY = "Kelvo BMC Wi-Fi manager"
DESCRIPTION = "D-Bus daemon that joins the BMC to a Wi-Fi network through the bmc_wifi_manager.sh script"

require recipes-phosphor/kelvo-bmc-oem/kelvo-bmc-oem-source.inc

LICENSE = "Apache-2.0"
LIC_FILES_CHKSUM = "file://LICENSE;md5=89aea4e17d99a7cacdbeed46a0096b10"

inherit meson pkgconfig systemd

DEPENDS += "systemd"

# Only the daemon: the provider has its own recipe.
EXTRA_OEMESON = "-Dtests=disabled -Doem_ipmi=disabled"

SYSTEMD_SERVICE:${PN} = "kelvo-bmc-wifi-manager.service"

# Its D-Bus policy and interface definition. The state directory that keeps
# the auto-connect choice across reboots, /var/lib/kelvo-bmc-wifi-manager,
# is the unit's StateDirectory=: systemd makes it, private to root, when the
# service starts, so the package ships none.
FILES:${PN} += " \
    ${datadir}/dbus-1/system.d/xyz.openbmc_project.KelvoBmcWifi.Manager.conf \
    ${datadir}/dbus-1/interfaces/xyz.openbmc_project.Network.WifiManager.xml \
    "

# The script the daemon drives, /usr/bin/bmc_wifi_manager.sh.
RDEPENDS:${PN} += "kelvo-bmc-wifi-script"
