#!/usr/bin/env bash
# Builds the benchmarks (preset default), runs them for both geometries and prints, per case,
# the median time per frame of ours and of OpenCV and their ratio, all from this one run. Cases
# without an OpenCV side (the worker pass), or a build without OpenCV, show "-" there.
#
# Usage: bench/run.sh [benchmark options...]
#   VANTREL_BENCH_BUILD=<dir>  use this already configured build tree instead of the preset's
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VANTREL_BENCH_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset default >/dev/null
  build=build/default
fi
cmake --build "$build" --target vantrel_bench_320x240 vantrel_bench_720x780 >/dev/null

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for geometry in 320x240 720x780; do
  # Repetitions interleaved at random, so that a busy spell of the machine does not fall on
  # one side of a pair only.
  "$build/bench/vantrel_bench_$geometry" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_format=json --benchmark_out="$results/$geometry.json" "$@" >/dev/null
done

python3 - "$results/320x240.json" "$results/720x780.json" <<'EOF'
import json
import sys

# The time of one frame: CPU time of the frame work (single-threaded on both sides), which a
# shared machine disturbs less than wall time; benchmarks with manual time report the thread's
# CPU time as real_time. A benchmark that spans threads (the worker pass) counts wall time.
def frame_time_us(run):
    by_real_time = run["run_name"].endswith(("/manual_time", "/real_time"))
    value = run["real_time" if by_real_time else "cpu_time"]
    return value * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run["time_unit"]]

# "<case>/vantrel" and "<case>/opencv" form a pair; any other benchmark is ours alone.
def case_and_side(run):
    name = run["run_name"].removesuffix("/manual_time").removesuffix("/real_time")
    case, _, side = name.rpartition("/")
    return (case, side) if side in ("vantrel", "opencv") else (name, "vantrel")

def cell(value, width, digits):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"

print(f"{'geometry':9} {'case':22} {'vantrel us':>11} {'OpenCV us':>11} {'ratio':>7}")
for path in sys.argv[1:]:
    with open(path) as file:
        report = json.load(file)
    geometry = report["context"].get("geometry", path)
    medians = {}
    order = {}  # cases in the order the program registers them
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median":
            case, side = case_and_side(run)
            medians.setdefault(case, {})[side] = frame_time_us(run)
            index = (run["family_index"], run.get("per_family_instance_index", 0))
            order[case] = min(order.get(case, index), index)
    for case, sides in sorted(medians.items(), key=lambda item: order[item[0]]):
        ours, theirs = sides.get("vantrel"), sides.get("opencv")
        ratio = ours / theirs if ours is not None and theirs else None
        print(f"{geometry:9} {case:22} {cell(ours, 11, 1)} {cell(theirs, 11, 1)} {cell(ratio, 7, 2)}")
EOF
