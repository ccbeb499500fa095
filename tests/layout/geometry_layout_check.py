#!/usr/bin/env python3
"""Checks the build's layout from the dependencies that Ninja recorded while compiling.

Each geometry's targets (those whose name ends in _320x240, -320x240, ...) must compile only
files that depend on the frame size, that is, that include core/frame_geometry.h directly or
through another header; everything else belongs in a target that is built once. The other way
round needs no check here: core/frame_geometry.h stops the compiler in a target without a
geometry.

Usage: geometry_layout_check.py --build DIR --ninja NINJA --geometries "320x240;720x780"
"""

import argparse
import re
import subprocess
import sys

GEOMETRY_HEADER = "core/frame_geometry.h"


def recorded_dependencies(build, ninja):
    """{object file: [headers]} for every object compiled in the build tree."""
    listing = subprocess.run([ninja, "-C", build, "-t", "deps"], check=True,
                             capture_output=True, text=True).stdout
    dependencies, current = {}, None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            current = line.split(":", 1)[0]
            dependencies[current] = []
        elif current and line.strip():
            dependencies[current].append(line.strip())
    return dependencies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--ninja", required=True)
    parser.add_argument("--geometries", required=True)
    arguments = parser.parse_args()

    geometries = [g for g in arguments.geometries.split(";") if g]
    per_geometry = re.compile(r"/[^/]*[-_](%s)\.dir/" % "|".join(map(re.escape, geometries)))
    dependencies = recorded_dependencies(arguments.build, arguments.ninja)
    objects = [o for o in dependencies if o.endswith(".o")]
    if not objects:
        print("no compiled objects recorded: build the tree first")
        return 1

    needless = []
    for obj, headers in sorted(dependencies.items()):
        # Qt's generated moc collection exists in every target with moc'ed classes.
        if not per_geometry.search("/" + obj) or "_autogen/" in obj:
            continue
        if not any(h.endswith(GEOMETRY_HEADER) for h in headers):
            needless.append(obj)

    per_geometry_count = sum(1 for o in objects if per_geometry.search("/" + o))
    print(f"{len(objects)} objects, {per_geometry_count} of them in a geometry's target")
    if needless:
        print("compiled once per geometry, but independent of the frame size:")
        for obj in needless:
            print("  " + obj)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
