#!/usr/bin/env python3
"""Checks that the source folders include one another only downwards.

  core/      the frame core and the worker: itself and the C++ standard library only
  ports/     the interfaces the window logic talks through: core/ and itself
  platform/  our layer over GStreamer: core/, ports/, itself; no window toolkit
  ui/        the window logic (ui/qt/ the Qt windows): core/, ports/, itself; never platform/
  app/       the programs: anything below
  bench/     the benchmarks: the frame core's, and those of the recorder and the windows, which
             need what the programs need
Nothing below app/ includes app/. Within app/ the two programs stand apart:

  app/common/   what both programs use: itself and the layers below app/
  app/replay/   vantrel-<geometry>, the headless replay: app/common/ and itself
  app/windows/  vantrel-<geometry>-windows, the windows: app/common/ and itself

and their tests keep to the same: tests/common/, tests/replay/ and tests/windows/ include what
the part of app/ of the same name may (the end-to-end sessions of tests/session/ take both).
Prints every include that breaks a rule; exit status 1 then.
"""
import argparse
import pathlib
import re
import sys

LAYERS = {
    "core": {"core"},
    "ports": {"core", "ports"},
    "platform": {"core", "ports", "platform"},
    "ui": {"core", "ports", "ui"},
    "app": {"core", "ports", "platform", "ui", "app"},
    "bench": {"core", "ports", "platform", "ui", "app"},
}

# What core/ may take from outside itself: the C++ standard library and the compiler's intrinsics.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath compare complex concepts condition_variable cstddef cstdint cstdio cstdlib
cstring ctime cwchar deque exception execution filesystem format forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
immintrin.h
""".split())

# The parts of app/ that a part of app/ (or of tests/ of the same name) may include.
APP_PARTS = {
    "common": {"common"},
    "replay": {"common", "replay"},
    "windows": {"common", "windows"},
}
APP_INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"/]+)/')

LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def toolkit_of(header):
    if header.startswith("Q") or header.startswith("qt"):
        return "Qt"
    if header.startswith("gst/") or header.startswith("glib"):
        return "GStreamer"
    return None


def check_file(path, layer, relative):
    problems = []
    allowed = LAYERS[layer]
    in_qt_folder = relative.parts[:2] == ("ui", "qt")
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        where = f"{relative}:{number}"
        local = LOCAL_INCLUDE.match(line)
        if local and local.group(1) in LAYERS and local.group(1) not in allowed:
            problems.append(f"{where}: {layer}/ includes {local.group(1)}/: {line.strip()}")
            continue
        system = SYSTEM_INCLUDE.match(line)
        if not system:
            continue
        header = system.group(1)
        if layer == "core" and header not in STANDARD_HEADERS:
            problems.append(f"{where}: core/ includes <{header}>, which is not the standard library")
        toolkit = toolkit_of(header)
        if toolkit == "Qt" and layer in {"ports", "platform"}:
            problems.append(f"{where}: {layer}/ includes the window toolkit: <{header}>")
        if toolkit == "Qt" and layer == "ui" and not in_qt_folder:
            problems.append(f"{where}: ui/ outside ui/qt/ includes the window toolkit: <{header}>")
        if toolkit == "GStreamer" and layer in {"ports", "ui"}:
            problems.append(f"{where}: {layer}/ includes GStreamer: <{header}>")
    return problems


def check_app_parts(path, part, relative):
    """The includes of app/ by a file of app/<part>/ or tests/<part>/."""
    problems = []
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        included = APP_INCLUDE.match(line)
        if not included:
            if re.match(r'^\s*#\s*include\s+"app/[^/"]+"', line):
                problems.append(f"{relative}:{number}: app/ has no files outside its parts: "
                                f"{line.strip()}")
            continue
        if included.group(1) not in APP_PARTS[part]:
            problems.append(f"{relative}:{number}: {relative.parts[0]}/{part}/ includes "
                            f"app/{included.group(1)}/: {line.strip()}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the source tree's top folder")
    arguments = parser.parse_args()
    top = pathlib.Path(arguments.source)
    problems = []
    checked = 0
    for layer in LAYERS:
        for path in sorted((top / layer).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                checked += 1
                problems += check_file(path, layer, path.relative_to(top))
    for folder in ("app", "tests"):
        for part in APP_PARTS:
            for path in sorted((top / folder / part).rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file():
                    problems += check_app_parts(path, part, path.relative_to(top))
    if checked == 0:
        print(f"no sources found under {top}", file=sys.stderr)
        return 1
    for problem in problems:
        print(problem)
    print(f"{checked} files checked, {len(problems)} includes against the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
