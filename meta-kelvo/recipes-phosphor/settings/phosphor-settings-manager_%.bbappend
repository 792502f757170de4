# The settings of the platform's interfaces (phosphor-dbus-interfaces'
# bbappend): the chassis intrusion policy and the host's Wi-Fi network, with
# their defaults. The recipe merges every *.override.yml of SRC_URI into the
# settings it is built with.
FILESEXTRAPATHS:prepend := "${THISDIR}/${PN}:"
SRC_URI += "file://kelvo-platform.override.yml"
