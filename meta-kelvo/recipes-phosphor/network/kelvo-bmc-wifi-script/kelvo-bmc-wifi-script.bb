SUMMARY = "Kelvo BMC Wi-Fi script"
DESCRIPTION = "/usr/bin/bmc_wifi_manager.sh, run by the Kelvo BMC Wi-Fi manager: \
joins Wi-Fi networks through wpa_supplicant's control interface and gets an \
address through phosphor-networkd"

# This layer's own files; see kelvo-bmc-oem-source.inc for the licence.
LICENSE = "CLOSED"

inherit allarch

SRC_URI = " \
    file://bmc_wifi_manager.sh \
    file://bmc-wifi \
    "

S = "${WORKDIR}/sources"
UNPACKDIR = "${S}"

do_configure[noexec] = "1"
do_compile[noexec] = "1"

do_install() {
    install -D -m 0755 ${S}/bmc_wifi_manager.sh ${D}${bindir}/bmc_wifi_manager.sh
    install -D -m 0644 ${S}/bmc-wifi ${D}${sysconfdir}/default/bmc-wifi
}

CONFFILES:${PN} = "${sysconfdir}/default/bmc-wifi"

# wpa_cli (wpa-supplicant-cli) and the supplicant it talks to; busctl
# (systemd) to reach phosphor-networkd; ip (iproute2) to read the address;
# flock to serialise overlapping calls.
RDEPENDS:${PN} = " \
    bash \
    iproute2 \
    systemd \
    util-linux-flock \
    wpa-supplicant \
    wpa-supplicant-cli \
    "
