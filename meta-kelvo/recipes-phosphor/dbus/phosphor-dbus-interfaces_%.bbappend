# The platform's interfaces, which a stock image lacks: the inventory
# details that the host's firmware reports through the OEM IPMI commands
# (xyz.openbmc_project.Inventory.pciinfo, ...Inventory.HarddriveInfo,
# ...Inventory.Decorator.CPUInfo), the host's Wi-Fi settings
# (xyz.openbmc_project.Network.WifiConf), and ClearRequest and Action added
# to xyz.openbmc_project.Chassis.Intrusion. kelvo-interfaces/ is laid out as
# the source's yaml/ tree.
FILESEXTRAPATHS:prepend := "${THISDIR}/${PN}:"
SRC_URI += " \
    file://kelvo-interfaces \
    file://add-interfaces.py \
    "
DEPENDS += "python3-pyyaml-native"

# The source lists every definition it builds in meson files under gen/,
# which sdbus++-gen-meson writes from the yaml/ tree (the source's own
# gen/regenerate-meson): once the platform's definitions are in yaml/, they
# are written again, so that the library, its headers and the installed
# definitions (which the inventory manager and the settings service are
# generated from) include them.
do_add_platform_interfaces() {
    python3 ${UNPACKDIR}/add-interfaces.py ${UNPACKDIR}/kelvo-interfaces ${S}/yaml
    sdbus++-gen-meson --command meson --directory ${S}/yaml --output ${S}/gen
}
addtask add_platform_interfaces after do_patch do_prepare_recipe_sysroot before do_configure
