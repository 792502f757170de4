#!/usr/bin/env python3
"""Adds the platform's interface definitions to the source's YAML tree.

Usage: add-interfaces.py PLATFORM_DIR YAML_DIR

Each *.interface.yaml of PLATFORM_DIR goes to the same path under YAML_DIR.
Where YAML_DIR has no such file, the definition is added whole. Where it has
one (an upstream interface), the platform's properties and enumerations are
added to it and the rest of it is kept. A member that is already there as
the platform defines it is left alone, so the step may run again; one that
is there with another definition stops the build, since the image would
then not have the interface the platform's services use.
"""

import os
import shutil
import sys

import yaml

# The sections the platform adds to, and what one member of each is.
SECTIONS = {"properties": "property", "enumerations": "enumeration"}


def extend(target, addition, path):
    """Adds the members of addition that target lacks; whether any were."""
    added = False
    for section, kind in SECTIONS.items():
        for member in addition.get(section, []):
            members = target.setdefault(section, [])
            same = [m for m in members if m["name"] == member["name"]]
            if not same:
                members.append(member)
                added = True
            elif same[0] != member:
                sys.exit(f"{path}: {kind} {member['name']} is "
                         "defined otherwise upstream")
    return added


def main(platform_dir, yaml_dir):
    for directory, _, files in os.walk(platform_dir):
        for name in sorted(f for f in files if f.endswith(".interface.yaml")):
            relative = os.path.relpath(os.path.join(directory, name), platform_dir)
            target_path = os.path.join(yaml_dir, relative)
            source_path = os.path.join(platform_dir, relative)
            if not os.path.exists(target_path):
                os.makedirs(os.path.dirname(target_path), exist_ok=True)
                shutil.copyfile(source_path, target_path)
                print(f"{relative}: added")
                continue
            with open(source_path, encoding="utf-8") as f:
                addition = yaml.safe_load(f)
            with open(target_path, encoding="utf-8") as f:
                target = yaml.safe_load(f)
            if extend(target, addition, target_path):
                with open(target_path, "w", encoding="utf-8") as f:
                    yaml.safe_dump(target, f, sort_keys=False)
                print(f"{relative}: extended")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
