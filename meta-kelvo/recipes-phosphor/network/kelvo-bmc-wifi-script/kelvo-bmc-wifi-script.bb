SUMMARY = "Kelvo BMC Wi-Fi script"
DESCRIPTION = "/usr/bin/bmc_wifi_manager.sh, run by the Kelvo BMC Wi-Fi manager: \
joins Wi-Fi networks through wpa_supplicant's control interface and gets an \
address through phosphor-networkd; with the supplicant's configuration and \
unit instance for the interface, and the boot step that honours AutoConnect"

LICENSE = "Apache-2.0"
LIC_FILES_CHKSUM = "file://${COMMON_LICENSE_DIR}/Apache-2.0;md5=89aea4e17d99a7cacdbeed46a0096b10"

inherit allarch systemd

SRC_URI = " \
    file://bmc_wifi_manager.sh \
    file://bmc-wifi \
    file://wpa_supplicant.conf \
    file://wpa_supplicant-umask.conf \
    file://bmc-wifi-autoconnect@.service \
    "

S = "${UNPACKDIR}"

# The wireless interface: the script's WIFI_INTERFACE, the supplicant's
# configuration file and unit instance, and the boot step's instance.
KELVO_WIFI_INTERFACE ?= "wlan0"

do_install() {
    install -D -m 0755 ${S}/bmc_wifi_manager.sh ${D}${bindir}/bmc_wifi_manager.sh
    install -D -m 0644 ${S}/bmc-wifi ${D}${sysconfdir}/default/bmc-wifi
    sed -i 's/^WIFI_INTERFACE=.*/WIFI_INTERFACE=${KELVO_WIFI_INTERFACE}/' ${D}${sysconfdir}/default/bmc-wifi

    # What the tree's wpa_supplicant-nl80211@.service reads, and a drop-in
    # that keeps the saved keys private; the instance starts with the image.
    install -D -m 0600 ${S}/wpa_supplicant.conf \
        ${D}${sysconfdir}/wpa_supplicant/wpa_supplicant-nl80211-${KELVO_WIFI_INTERFACE}.conf
    install -D -m 0644 ${S}/wpa_supplicant-umask.conf \
        ${D}${systemd_system_unitdir}/wpa_supplicant-nl80211@.service.d/kelvo-bmc-wifi.conf
    install -d ${D}${systemd_system_unitdir}/multi-user.target.wants
    ln -s ../wpa_supplicant-nl80211@.service \
        ${D}${systemd_system_unitdir}/multi-user.target.wants/wpa_supplicant-nl80211@${KELVO_WIFI_INTERFACE}.service

    install -D -m 0644 ${S}/bmc-wifi-autoconnect@.service \
        ${D}${systemd_system_unitdir}/bmc-wifi-autoconnect@.service
}

# The boot step, enabled for the interface. The supplicant's unit belongs to
# wpa-supplicant, which systemd.bbclass cannot enable from here: the link
# above enables it.
SYSTEMD_SERVICE:${PN} = "bmc-wifi-autoconnect@${KELVO_WIFI_INTERFACE}.service"

FILES:${PN} += " \
    ${systemd_system_unitdir}/wpa_supplicant-nl80211@.service.d/kelvo-bmc-wifi.conf \
    ${systemd_system_unitdir}/multi-user.target.wants/wpa_supplicant-nl80211@${KELVO_WIFI_INTERFACE}.service \
    "

CONFFILES:${PN} = " \
    ${sysconfdir}/default/bmc-wifi \
    ${sysconfdir}/wpa_supplicant/wpa_supplicant-nl80211-${KELVO_WIFI_INTERFACE}.conf \
    "

# wpa_cli (wpa-supplicant-cli) and the supplicant it talks to; busctl
# (systemd) to reach phosphor-networkd and the Wi-Fi manager; ip (iproute2)
# to read the address; flock to serialise overlapping calls.
RDEPENDS:${PN} = " \
    bash \
    iproute2 \
    systemd \
    util-linux-flock \
    wpa-supplicant \
    wpa-supplicant-cli \
    "
