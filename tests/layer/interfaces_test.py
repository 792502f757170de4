#!/usr/bin/env python3
"""The layer's platform interfaces against what the provider uses.

The layer adds to an image's phosphor-dbus-interfaces the definitions that
a stock image lacks (kelvo-interfaces/, laid out as its yaml/ tree) and to
its settings service the objects the provider reads (an .override.yml of
phosphor-settings-manager). Checked here:
- each definition holds exactly the properties the provider publishes or
  reads, with their D-Bus types: the inventory properties of the table
  below, and the settings of the stand-in settings service's seed, which
  the sandbox tests run the provider against (all but those defined
  upstream); every name is one the provider's sources use;
- each enumeration's values, in their D-Bus form, are exactly the texts of
  that form in the provider's sources;
- the settings file gives each of those settings objects every property,
  with a default of the property's type: an enumeration value the
  definition has, a boolean, or an empty text (the image ships no network);
- every file that a recipe or bbappend of the layer fetches with file:// is
  where bitbake looks for it.

The definitions and the settings file are read in the layer's own YAML
layout (python3 has no YAML reader of its own).

Usage: interfaces_test.py SOURCE_DIR LAYER_DIR
"""

import glob
import json
import os
import re
import sys

# What the provider publishes through the inventory manager; every
# property is a string.
INVENTORY = {
    "xyz.openbmc_project.Inventory.pciinfo": [
        "VendorID", "DeviceID", "SubsystemVID", "SubsystemDevID",
        "PortNumber", "PortSpeed", "PortWidth"],
    "xyz.openbmc_project.Inventory.HarddriveInfo": [
        "Port", "ModelName", "HDDsize"],
    "xyz.openbmc_project.Inventory.Decorator.CPUInfo": [
        "Signature", "ProcessorCores", "MicrocodeVersion", "SkuNumber",
        "SkuRevision", "PchName", "PchStepping"],
}

# Settings the provider uses that an image's own definitions and settings
# already have.
UPSTREAM = {
    ("xyz.openbmc_project.Control.TPM.Policy", "TPMEnable"),
    ("xyz.openbmc_project.Chassis.Intrusion", "Status"),
}

# Interface definition types by D-Bus type; an enumeration travels as its
# value's full name.
DBUS_TYPES = {"string": "s", "boolean": "b"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def indented_lines(path):
    """(indent, text) of each line that is not blank or a comment."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = line.strip()
            if text and not text.startswith("#"):
                yield len(line) - len(line.lstrip()), text


def read_interface(path):
    """Properties {name: type} and enumerations {name: [values]}."""
    properties, enumerations = {}, {}
    section, member = None, None
    for indent, text in indented_lines(path):
        item = re.fullmatch(r"- name: (\S+)", text)
        if indent == 0:
            section = text.rstrip(":")
        elif section == "properties" and indent == 4 and item:
            member = item.group(1)
            properties[member] = None
        elif section == "properties" and indent == 6 and text.startswith("type: "):
            properties[member] = text[len("type: "):]
        elif section == "enumerations" and indent == 4 and item:
            member = item.group(1)
            enumerations[member] = []
        elif section == "enumerations" and indent == 10 and item:
            enumerations[member].append(item.group(1))
    return properties, enumerations


def read_settings(path):
    """{(object path, interface): {property: default}}, the default as
    the settings service's generator takes it (YAML quotes removed)."""
    settings, key, prop = {}, None, None
    for indent, text in indented_lines(path):
        if indent == 0:
            object_path = text.rstrip(":")
        elif text.startswith("- Interface: "):
            key = (object_path, text[len("- Interface: "):])
            settings[key] = {}
        elif indent == 10:
            prop = text.rstrip(":")
            settings[key][prop] = None
        elif text.startswith("Default: "):
            value = text[len("Default: "):]
            if len(value) >= 2 and value[0] == value[-1] == "'":
                value = value[1:-1]
            settings[key][prop] = value
    return settings


def provider_literals(source_dir):
    """Every string literal of the provider's sources but its tests."""
    literals = set()
    for path in glob.glob(f"{source_dir}/oem-ipmi/**/*.[ch]pp", recursive=True):
        if "/tests/" in path:
            continue
        with open(path, encoding="utf-8") as f:
            literals |= set(re.findall(r'"((?:[^"\\]|\\.)*)"', f.read()))
    return literals


def check_definitions(definitions, seed, literals):
    expected = {i: {p: "s" for p in names} for i, names in INVENTORY.items()}
    for objects in seed["settings"].values():
        for interface, properties in objects.items():
            for name, value in properties.items():
                if (interface, name) not in UPSTREAM:
                    expected.setdefault(interface, {})[name] = value["type"]
    for interface, properties in sorted(expected.items()):
        if interface not in literals:
            fail(f"the provider's sources never name {interface}")
        missing = [n for n in properties if n not in literals]
        if missing:
            fail(f"{interface}: the provider's sources never name {missing}")
        if interface not in definitions:
            fail(f"the layer defines no {interface}")
            continue
        defined = {n: DBUS_TYPES.get(t, "s" if t.startswith("enum[") else t)
                   for n, t in definitions[interface][0].items()}
        if defined != properties:
            fail(f"{interface}: defines {defined}, the provider uses {properties}")
    for interface in sorted(set(definitions) - set(expected)):
        fail(f"the layer defines {interface}, which the provider does not use")

    for interface, (_, enumerations) in sorted(definitions.items()):
        for name, values in sorted(enumerations.items()):
            prefix = f"{interface}.{name}."
            used = {t for t in literals if t.startswith(prefix)}
            if used != {prefix + v for v in values}:
                fail(f"{interface}: enumeration {name} has {values}, the "
                     f"provider's sources use {sorted(used)}")


def check_default(interface, name, default, definitions):
    properties, enumerations = definitions.get(interface, ({}, {}))
    kind = properties.get(name)
    if kind is None:
        # Defined upstream, so only its form is checked: a boolean, or an
        # enumeration value as its class, enumeration and value.
        valid = default in ("true", "false") or re.fullmatch(r"\w+::\w+::\w+", default)
    elif kind == "boolean":
        valid = default in ("true", "false")
    elif kind == "string":
        valid = default == '""'
    else:
        enumeration = kind[len("enum[self."):-1]
        value = default.split("::")
        valid = (len(value) == 3 and value[0] == interface.split(".")[-1]
                 and value[1] == enumeration and value[2] in enumerations[enumeration])
    if not valid:
        fail(f"{interface} {name}: default {default!r} is not one of its type "
             f"({kind or 'upstream'})")


def check_settings(settings, seed, definitions):
    for object_path, objects in sorted(seed["settings"].items()):
        for interface, properties in sorted(objects.items()):
            if all((interface, n) in UPSTREAM for n in properties):
                continue
            given = settings.get((object_path, interface))
            if given is None:
                fail(f"the settings file has no {interface} at {object_path}")
                continue
            if set(given) != set(properties):
                fail(f"{object_path} {interface}: the settings file has "
                     f"{sorted(given)}, the provider uses {sorted(properties)}")
            for name, default in sorted(given.items()):
                check_default(interface, name, default or "", definitions)


def fetch_directories(path):
    """Where bitbake looks for a file:// of a recipe or bbappend: the
    directories of its FILESEXTRAPATHS, and a recipe's own <name>/ and
    files/."""
    directory = os.path.dirname(path)
    pn = os.path.basename(path).split("_")[0].split(".")[0]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    for extra in re.findall(r'^FILESEXTRAPATHS:prepend := "([^"]*)"', text, re.M):
        found += [d.replace("${THISDIR}", directory).replace("${PN}", pn)
                  .replace("${BPN}", pn.removesuffix("-native"))
                  for d in extra.split(":") if d]
    if path.endswith(".bb"):
        found += [os.path.join(directory, pn), os.path.join(directory, "files")]
    fetched = [name for line in text.replace("\\\n", " ").splitlines()
               if line.startswith("SRC_URI")
               for name in re.findall(r'file://([^\s;"]+)', line)]
    return found, fetched


def check_fetched_files(layer_dir):
    for path in sorted(glob.glob(f"{layer_dir}/recipes-*/**/*.bb", recursive=True) +
                       glob.glob(f"{layer_dir}/recipes-*/**/*.bbappend", recursive=True)):
        directories, files = fetch_directories(path)
        for name in files:
            if not any(os.path.exists(os.path.join(d, name)) for d in directories):
                fail(f"{path}: file://{name} is in none of {directories}")


def main():
    source_dir, layer_dir = sys.argv[1:3]
    interfaces_dir = (f"{layer_dir}/recipes-phosphor/dbus/phosphor-dbus-interfaces/"
                      "kelvo-interfaces")
    definitions = {}
    for path in glob.glob(f"{interfaces_dir}/**/*.interface.yaml", recursive=True):
        name = os.path.relpath(path, interfaces_dir)[: -len(".interface.yaml")]
        definitions[name.replace(os.sep, ".")] = read_interface(path)
    with open(f"{source_dir}/platform/services/default-seed.json", encoding="utf-8") as f:
        seed = json.load(f)
    overrides = glob.glob(f"{layer_dir}/recipes-phosphor/settings/"
                          "phosphor-settings-manager/*.override.yml")
    if len(overrides) != 1:
        fail(f"no single settings file of the layer: {overrides}")
        return 1
    check_definitions(definitions, seed, provider_literals(source_dir))
    check_settings(read_settings(overrides[0]), seed, definitions)
    check_fetched_files(layer_dir)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
