#!/usr/bin/env python3
"""The layer's recipes against what the build installs.

For each recipe of the layer that builds this repository with meson, the
source is configured with the recipe's EXTRA_OEMESON as an OpenBMC image
build configures it, installed with `meson install --destdir`, and what the
recipe's classes add is added (the IPMI provider links); each recipe of the
layer's own files has them unpacked and its do_install run. The installed
files, links and empty directories must then be exactly what the recipe's
packages take: each must fall in a package, by the recipe's FILES or by the
default FILES an image build gives every package, and each path the recipe
declares itself (its FILES, its SYSTEMD_SERVICE units) must match something
installed. No path may be packaged by two recipes.

Also checked: every provider recipe has the allowlist recipe, named and laid
out as the IPMI daemon's recipe looks for it.

Usage: install_test.py SOURCE_DIR LAYER_DIR WORK_DIR
"""

import glob
import os
import re
import shutil
import subprocess
import sys

# The paths of an OpenBMC image (usrmerge) and the file name patterns of
# bitbake.conf that the recipes use.
IMAGE_PATHS = {
    "prefix": "/usr",
    "exec_prefix": "/usr",
    "bindir": "/usr/bin",
    "sbindir": "/usr/sbin",
    "libexecdir": "/usr/libexec",
    "libdir": "/usr/lib",
    "includedir": "/usr/include",
    "datadir": "/usr/share",
    "sysconfdir": "/etc",
    "localstatedir": "/var",
    "sharedstatedir": "/com",
    "systemd_system_unitdir": "/usr/lib/systemd/system",
    "SOLIBS": ".so.*",
    "SOLIBSDEV": ".so",
}

# The default FILES of bitbake.conf for the two packages that can take what
# these recipes install; -dev comes first in PACKAGES, so it takes its
# files before the main package.
DEFAULT_FILES = {
    "${PN}-dev": "${includedir} ${libdir}/lib*${SOLIBSDEV} ${libdir}/*.la "
    "${libdir}/pkgconfig ${datadir}/pkgconfig",
    "${PN}": "${bindir}/* ${sbindir}/* ${libexecdir}/* ${libdir}/lib*${SOLIBS} "
    "${sysconfdir} ${sharedstatedir} ${localstatedir} "
    "${datadir}/${BPN} ${libdir}/${BPN}/*",
}

# What an image build's meson class passes besides EXTRA_OEMESON.
OE_MESON_ARGS = [
    "--prefix=/usr",
    "--bindir=bin",
    "--libdir=lib",
    "--datadir=share",
    "--sysconfdir=/etc",
    "--localstatedir=/var",
    "--wrap-mode=nodownload",
]

# The pkg-config files of an image's sysroot that the build asks where the
# unit and the D-Bus files go, as systemd and dbus of an OpenBMC image write
# them. The host's own may differ: Debian's systemd keeps units in /lib.
IMAGE_PKGCONFIG = {
    "systemd.pc": "prefix=/usr\n"
    "systemd_system_unit_dir=${prefix}/lib/systemd/system\n"
    "Name: systemd\nDescription: systemd\nVersion: 259\n",
    "dbus-1.pc": "prefix=/usr\n"
    "datadir=${prefix}/share\n"
    "interfaces_dir=${datadir}/dbus-1/interfaces\n"
    "Name: dbus\nDescription: dbus\nVersion: 1.16.2\n",
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


class Recipe:
    """The assignments and inherits of a .bb file and what it requires,
    read as bitbake reads the forms these recipes use."""

    ASSIGNMENT = re.compile(
        r'^([A-Za-z0-9_${}.:-]+?)\s*(\?\?=|\?=|:=|\+=|=\+|\.=|=)\s*"(.*)"$')

    def __init__(self, path, layer_dir):
        self.path = path
        self.layer_dir = layer_dir
        name = os.path.basename(path)[: -len(".bb")]
        self.pn = name.split("_")[0]
        self.bpn = self.pn[: -len("-native")] if self.pn.endswith("-native") else self.pn
        self.values = {}
        self.inherits = []
        # What this test could not read; an error only in the recipes it
        # checks.
        self.unread = []
        self.read(path)

    def read(self, path):
        in_function = False
        for number, line in self.logical_lines(path):
            if in_function:
                in_function = line != "}"
                continue
            if not line or line.startswith("#"):
                continue
            if line.endswith("{"):
                in_function = True
                continue
            words = line.split()
            if words[0] == "inherit":
                self.inherits += words[1:]
            elif words[0] in ("require", "include"):
                found = self.locate(words[1], path)
                if found:
                    self.read(found)
                else:
                    self.unread.append(f"{path}:{number}: cannot find {words[1]}")
            else:
                match = self.ASSIGNMENT.match(line)
                if not match:
                    self.unread.append(f"{path}:{number}: not a form this test reads: {line}")
                    continue
                self.assign(*match.groups())

    @staticmethod
    def logical_lines(path):
        """Each line with the lines it continues ("\\" at the end) joined
        to it, stripped, with the number of its first line."""
        with open(path, encoding="utf-8") as f:
            physical = f.read().splitlines()
        start, joined = 0, ""
        for number, line in enumerate(physical, 1):
            if not joined:
                start = number
            if line.endswith("\\"):
                joined += line[:-1] + " "
                continue
            yield start, (joined + line).strip()
            joined = ""

    def locate(self, name, including):
        for base in (os.path.dirname(including), self.layer_dir):
            candidate = os.path.join(base, name)
            if os.path.isfile(candidate):
                return candidate
        return None

    def assign(self, target, operator, value):
        # "VAR:override:append" -> key "VAR:override", operation "append"
        parts = target.replace("${PN}", self.pn).split(":")
        operation = None
        if parts[-1] in ("append", "prepend", "remove"):
            operation = parts.pop()
        key = ":".join(parts)
        old = self.values.get(key, "")
        if operation == "append":
            self.values[key] = old + value
        elif operation == "prepend":
            self.values[key] = value + old
        elif operation == "remove":
            self.values[key] = " ".join(w for w in old.split() if w != value.strip())
        elif operator == "+=":
            self.values[key] = (old + " " + value).strip()
        elif operator == "=+":
            self.values[key] = (value + " " + old).strip()
        elif operator == ".=":
            self.values[key] = old + value
        elif operator in ("?=", "??="):
            self.values.setdefault(key, value)
        else:
            self.values[key] = value

    def expand(self, text):
        def value(match):
            name = match.group(1)
            if name == "PN":
                return self.pn
            if name == "BPN":
                return self.bpn
            if name in IMAGE_PATHS:
                return IMAGE_PATHS[name]
            if name in self.values:
                return self.expand(self.values[name])
            raise KeyError(f"{self.path}: ${{{name}}} is not known here")

        return re.sub(r"\$\{([A-Za-z0-9_-]+)\}", value, text)

    def words(self, key):
        return self.expand(self.values.get(key.replace("${PN}", self.pn), "")).split()


def installed_entries(root):
    """Files, links and empty directories under root, as image paths."""
    entries = set()
    for directory, subdirs, files in os.walk(root):
        for name in files:
            entries.add(os.path.join(directory, name))
        for name in subdirs:
            path = os.path.join(directory, name)
            if os.path.islink(path) or not os.listdir(path):
                entries.add(path)
    return {"/" + os.path.relpath(e, root) for e in entries}


def matched(root, pattern):
    """What a FILES pattern takes from root: the paths it globs, and all
    under each directory among them."""
    taken = set()
    for hit in glob.glob(root + pattern):
        path = "/" + os.path.relpath(hit, root)
        taken.add(path)
        if os.path.isdir(hit) and not os.path.islink(hit):
            taken |= {p for p in installed_entries(root) if p.startswith(path + "/")}
    return taken


def add_provider_links(recipe, root):
    """What obmc-phosphor-ipmiprovider-symlink adds at install: for each
    listed library, a link in host-ipmid (or net-ipmid) to the file
    <library>.<one character> of ipmid-providers, which must exist."""
    providers = IMAGE_PATHS["libdir"] + "/ipmid-providers/"
    for variable, directory in (("HOSTIPMI_PROVIDER_LIBRARY", "host-ipmid"),
                                ("NETIPMI_PROVIDER_LIBRARY", "net-ipmid")):
        for library in recipe.words(variable):
            found = sorted(glob.glob(root + providers + library + ".?"))
            if not found:
                fail(f"{recipe.pn}: {variable} names {library}, but nothing "
                     f"installs {providers}{library}.?")
                continue
            link_dir = root + IMAGE_PATHS["libdir"] + "/" + directory
            os.makedirs(link_dir, exist_ok=True)
            name = os.path.basename(found[0])
            os.symlink("../ipmid-providers/" + name, os.path.join(link_dir, name))


def install(recipe, source_dir, work_dir):
    build = os.path.join(work_dir, recipe.pn, "build")
    root = os.path.join(work_dir, recipe.pn, "image")
    # Afresh each time: a reconfigured build would keep earlier options.
    shutil.rmtree(build, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    options = recipe.words("EXTRA_OEMESON")
    if "-Dtests=disabled" not in options:
        fail(f"{recipe.pn}: EXTRA_OEMESON lacks -Dtests=disabled, so an image "
             f"build would look for the test libraries: {options}")
    sysroot_pkgconfig = os.path.join(work_dir, "pkgconfig")
    os.makedirs(sysroot_pkgconfig, exist_ok=True)
    for name, text in IMAGE_PKGCONFIG.items():
        with open(os.path.join(sysroot_pkgconfig, name), "w", encoding="utf-8") as f:
            f.write(text)
    environment = dict(os.environ, PKG_CONFIG_PATH=sysroot_pkgconfig)
    setup = ["meson", "setup", build, source_dir] + OE_MESON_ARGS + options
    subprocess.run(setup, check=True, stdout=subprocess.DEVNULL, env=environment)
    subprocess.run(["meson", "install", "-C", build, "--destdir", root, "--quiet"],
                   check=True, stdout=subprocess.DEVNULL)
    return root


def check_packaging(recipe, root):
    installed = installed_entries(root)
    declared = {}
    for package in ("${PN}-dev", "${PN}"):
        for pattern in recipe.words("FILES:" + package):
            declared[pattern] = package
    for unit in recipe.words("SYSTEMD_SERVICE:${PN}"):
        # An instance is packaged as its template, as systemd.bbclass does.
        unit = re.sub(r"@[^.]+\.", "@.", unit)
        declared[IMAGE_PATHS["systemd_system_unitdir"] + "/" + unit] = "${PN}"

    for pattern, package in sorted(declared.items()):
        if not matched(root, pattern):
            fail(f"{recipe.pn}: {package} declares {pattern}, which nothing installs")

    left = set(installed)
    packaged = {}
    for package in ("${PN}-dev", "${PN}"):
        patterns = recipe.expand(DEFAULT_FILES[package]).split()
        patterns += [p for p, owner in declared.items() if owner == package]
        for pattern in patterns:
            taken = matched(root, pattern) & left
            packaged.update((path, package) for path in taken)
            left -= taken
    for path in sorted(left):
        fail(f"{recipe.pn}: installs {path}, which no package takes")

    # A development link in the main package is an image build error.
    for path, package in packaged.items():
        if package == "${PN}" and path.endswith(".so") and os.path.islink(root + path):
            fail(f"{recipe.pn}: the link {path} lands in {recipe.pn}, not -dev")
    return packaged


def shell_function(path, name):
    """The body of the shell function `name` of a recipe file, or None."""
    with open(path, encoding="utf-8") as f:
        match = re.search(rf"^{name}\(\) \{{\n(.*?)^\}}$", f.read(), re.M | re.S)
    return match.group(1) if match else None


def installs_local_files(recipe):
    """Whether the recipe installs files of the layer itself: every source
    a file:// one, and a do_install of its own."""
    sources = recipe.values.get("SRC_URI", "").split()
    return bool(sources) and all(s.startswith("file://") for s in sources) and \
        shell_function(recipe.path, "do_install") is not None


def install_local_files(recipe, work_dir):
    """Unpacks the file:// sources from the recipe's files/ directory and
    runs its do_install with the variables expanded, as bitbake does."""
    unpack = os.path.join(work_dir, recipe.pn, "sources")
    root = os.path.join(work_dir, recipe.pn, "image")
    for directory in (unpack, root):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
    for source in recipe.words("SRC_URI"):
        name = source[len("file://"):].split(";")[0]
        shutil.copy(os.path.join(os.path.dirname(recipe.path), "files", name), unpack)
    recipe.values.update(D=root, UNPACKDIR=unpack)
    body = recipe.expand(shell_function(recipe.path, "do_install"))
    subprocess.run(["bash", "-euc", body], check=True, cwd=unpack)
    return root


def check_allowlist_recipe(provider, layer_dir):
    """The IPMI daemon's recipe depends on <provider>-whitelist-native for
    each provider that a machine lists; the allowlist class installs the
    file ${PN}.conf found in the recipe's ${BPN} directory."""
    name = provider.pn + "-whitelist-native"
    found = glob.glob(f"{layer_dir}/recipes-*/*/{name}.bb") + \
        glob.glob(f"{layer_dir}/recipes-*/*/*/{name}.bb")
    if len(found) != 1:
        fail(f"{provider.pn}: no single allowlist recipe {name}.bb: {found}")
        return
    allowlist = Recipe(found[0], layer_dir)
    for line in allowlist.unread:
        fail(f"{name}: {line}")
    for needed in ("native", "phosphor-ipmi-host-whitelist"):
        if needed not in allowlist.inherits:
            fail(f"{name}: does not inherit {needed}")
    conf = os.path.join(os.path.dirname(found[0]), allowlist.bpn, name + ".conf")
    if not os.path.isfile(conf):
        fail(f"{name}: the allowlist class would not find {conf}")


def main():
    source_dir, layer_dir, work_dir = sys.argv[1:4]
    recipes = [Recipe(path, layer_dir) for path in
               sorted(glob.glob(f"{layer_dir}/recipes-*/**/*.bb", recursive=True))]
    built = [r for r in recipes if "meson" in r.inherits]
    if not built:
        fail(f"no recipe of {layer_dir} builds with meson")
    local = [r for r in recipes if installs_local_files(r)]
    owners = {}
    for recipe in built + local:
        for line in recipe.unread:
            fail(f"{recipe.pn}: {line}")
        if recipe in local:
            root = install_local_files(recipe, work_dir)
        else:
            root = install(recipe, source_dir, work_dir)
            add_provider_links(recipe, root)
        packaged = check_packaging(recipe, root)
        for path, package in sorted(packaged.items()):
            print(f"{package.replace('${PN}', recipe.pn)}: {path}")
            owners.setdefault(path, []).append(recipe.pn)
        if "obmc-phosphor-ipmiprovider-symlink" in recipe.inherits:
            check_allowlist_recipe(recipe, layer_dir)
    # Two packages shipping one path cannot both go into an image.
    for path, pns in sorted(owners.items()):
        if len(pns) > 1:
            fail(f"{path} is packaged by {' and '.join(pns)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
