#!/usr/bin/env bash
# Mutation testing of the frame core, the video window's logic and windows, the program (app/)
# and the capture layer (platform/): applies each mutant of scripts/mutants.txt on its own to a
# scratch copy of the tree, rebuilds the test programs that cover the mutated file (320x240 only)
# and runs them; the core tests run on the kernels the processor would choose and on the portable
# ones, and also on the AVX2 ones for a mutant of the AVX2 kernels (the processor's choice may be
# AVX-512); a mutant of the windows' start (app/windows/main.cpp and run_windows.cpp,
# app/replay/windows_launch.cpp) also runs the program's own test of a wrong frame size. A run by
# hand, minutes long.
#
# Usage: scripts/mutation-test.sh [-n] [-f TEXT] [-t SECONDS] [MUTANTS_FILE]
#   -n          dry run: only check that each mutant's original text is found, build nothing
#   -f TEXT     only the mutants whose line contains TEXT
#   -t SECONDS  time allowed for one run of a test program (default 60)
# The scratch copy lives in $VANTREL_MUTATION_DIR (default /tmp/vantrel-mutation-$USER) and is
# refreshed from the working tree (uncommitted changes included) on every call.
#
# Fates: killed (a test failed or the program crashed), timeout (counted as caught), survived,
# not applied (the original text is not in the file: the code has moved on), build failed
# (left out of the score). Mutants marked "equivalent: reason" cannot change behaviour: they
# are run and listed, but left out of the score.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
filter=
test_timeout=60
dry_run=
if [[ ${1:-} == --help || ${1:-} == -h ]]; then sed -n '2,11p' "$0"; exit 0; fi
while getopts "nf:t:" option; do
  case $option in
    n) dry_run=1 ;;
    f) filter=$OPTARG ;;
    t) test_timeout=$OPTARG ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
mutants_file=$(realpath "${1:-$root/scripts/mutants.txt}")
scratch=${VANTREL_MUTATION_DIR:-/tmp/vantrel-mutation-${USER:-$(id -un)}}
geometry=320x240
build=$scratch/build/default
core_tests=$build/tests/vantrel_core_tests_$geometry

# The scratch build keeps the tree's layout, so ccache finds what builds of the tree compiled.
export CCACHE_BASEDIR=$scratch CCACHE_NOHASHDIR=1
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
export QT_QPA_PLATFORM=offscreen

# Replaces occurrence `nth` of `original` in `file` by `replacement`; prints the line number,
# or fails when there is no such occurrence.
apply_mutant() {
  local file=$1 original=$2 replacement=$3 nth=$4 content rest prefix= before after k
  content=$(cat "$file"; printf x)
  content=${content%x}
  rest=$content
  for ((k = 1; k < nth; k++)); do
    [[ $rest == *"$original"* ]] || return 1
    prefix+=${rest%%"$original"*}$original
    rest=${rest#*"$original"}
  done
  [[ $rest == *"$original"* ]] || return 1
  before=${rest%%"$original"*}
  after=${rest#*"$original"}
  printf '%s' "$prefix$before$replacement$after" >"$file"
  before=$prefix$before
  before=${before//[!$'\n']/}
  echo $((${#before} + 1))
}

# Splits a line of the mutants file into file, original, replacement, nth and equivalent.
parse_mutant() {
  local rest=$1 extra
  local -a fields=()
  # Fields: file ;; original ;; replacement [;; occurrence] [;; equivalent: reason]
  while [[ $rest == *" ;; "* ]]; do
    fields+=("${rest%% ;; *}")
    rest=${rest#* ;; }
  done
  fields+=("$rest")
  file=${fields[0]} original=${fields[1]:-} replacement=${fields[2]:-} nth=1 equivalent=
  for extra in "${fields[@]:3}"; do
    if [[ $extra =~ ^[0-9]+$ ]]; then nth=$extra; else equivalent=${extra#equivalent: }; fi
  done
}

if [[ -n $dry_run ]]; then
  # Each mutant applied to a copy of its file in the working tree; nothing is built.
  probe=$(mktemp)
  trap 'rm -f "$probe"' EXIT
  missing=0 number=0
  while IFS= read -r line; do
    [[ -z ${line// /} || $line == \#* ]] && continue
    [[ -n $filter && $line != *"$filter"* ]] && continue
    number=$((number + 1))
    parse_mutant "$line"
    if [[ -f $root/$file ]] && cp "$root/$file" "$probe" &&
      lineno=$(apply_mutant "$probe" "$original" "$replacement" "$nth"); then
      [[ $(cat "$probe") != $(cat "$root/$file") ]] || echo "$number no change  $line"
      printf '%-4s %-15s %s\n' "$number" applies "$file:$lineno"
    else
      missing=$((missing + 1))
      printf '%-4s %-15s %s\n' "$number" "not applied" "$line"
    fi
  done <"$mutants_file"
  echo "$number mutants, $missing not applied"
  exit 0
fi

# Only files whose content differs are replaced, and they get a new time stamp, so that the
# build sees every change (also one left behind by an interrupted run) and nothing else.
echo "Copying the working tree to $scratch"
incoming=$scratch/.incoming
rm -rf "$incoming"
mkdir -p "$incoming"
(cd "$root" && git ls-files -co --exclude-standard | while IFS= read -r path; do
  [[ -f $path ]] && printf '%s\n' "$path"
done) | tar -C "$root" -cf - -T - | tar -C "$incoming" -xf -
(cd "$incoming" && find . -type f) | while IFS= read -r path; do
  if ! cmp -s "$incoming/$path" "$scratch/$path"; then
    mkdir -p "$(dirname "$scratch/$path")"
    cp "$incoming/$path" "$scratch/$path"
  fi
done
rm -rf "$incoming"

echo "Building the test programs ($geometry)"
(cd "$scratch" && cmake --preset default -DVANTREL_GEOMETRIES=$geometry \
  -DVANTREL_BUILD_BENCH=OFF >"$scratch/configure.log" 2>&1) ||
  { echo "configure failed: $scratch/configure.log" >&2; exit 1; }

build_target() {  # target -> status; the output goes to $scratch/build.log
  cmake --build "$build" --target "$1" -j"$(nproc)" >"$scratch/build.log" 2>&1
}

# The build targets that cover a file.
targets_for() {
  case $1 in
    ui/qt/*) echo "vantrel_ui_qt_tests_$geometry" ;;
    ui/session_status.cpp) echo "vantrel_windows_parts_tests vantrel_ui_qt_tests_$geometry" ;;
    ui/*) echo "vantrel_ui_logic_tests_$geometry vantrel_ui_qt_tests_$geometry" ;;
    app/windows/run_windows.cpp | app/windows/main.cpp | app/replay/windows_launch.cpp)
      echo "vantrel-$geometry vantrel-$geometry-windows" ;;
    app/windows/*) echo "vantrel_windows_parts_tests vantrel_session_tests_$geometry" ;;
    # The replay's checks against a recording's checksums are tested over the windows' recordings.
    app/replay/headless_replay.cpp)
      echo "vantrel_replay_parts_tests vantrel_replay_tests_$geometry vantrel_session_tests_$geometry" ;;
    app/replay/*) echo "vantrel_replay_parts_tests vantrel_replay_tests_$geometry" ;;
    app/*) echo "vantrel_app_common_tests vantrel_replay_tests_$geometry" ;;
    platform/*) echo "vantrel_platform_tests_$geometry" ;;
    # core/: the per-size tests and the tests of what is built once (the task queue, failures).
    *) echo "vantrel_core_tests_$geometry vantrel_core_tests" ;;
  esac
}

# The test program(s) for a file: prints "ok", "failed" or "timeout".
run_tests() {
  local file=$1 status=0 target
  local -a runs=()
  case $file in
    ui/* | app/* | platform/*)
      for target in $(targets_for "$file"); do
        [[ $target == vantrel_* ]] && runs+=("$build/tests/$target")
      done
      [[ $(targets_for "$file") == vantrel-* ]] && runs+=("$root/tests/windows/windows_wrong_size_test.sh \
        $build/app/vantrel-$geometry ${geometry%x*} ${geometry#*x}")
      ;;
    *)
      runs=("$core_tests" "env VANTREL_KERNELS=portable $core_tests" "$build/tests/vantrel_core_tests")
      [[ $file == *avx2* ]] && runs+=("env VANTREL_KERNELS=avx2 $core_tests")
      ;;
  esac
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # the run is a command line
    [[ $run == *.sh* ]] || run+=" --gtest_brief=1"
    timeout -k 5 "$test_timeout" $run >"$scratch/test.log" 2>&1 || status=$?
    if ((status == 124 || status == 137)); then echo timeout; return; fi
    if ((status != 0)); then echo failed; return; fi
  done
  echo ok
}

# Only the folders of the chosen mutants are built and checked unmutated.
mapfile -t lines <"$mutants_file"  # read at once: the file may be edited during the run
declare -A folders=()
for line in "${lines[@]}"; do
  [[ -z ${line// /} || $line == \#* ]] && continue
  [[ -n $filter && $line != *"$filter"* ]] && continue
  parse_mutant "$line"
  case $file in
    ui/qt/*) folders[ui/qt/x]=1 ;;
    app/*) folders[$file]=1 ;;
    *) folders[${file%%/*}/x]=1 ;;
  esac
done
for file in "${!folders[@]}"; do
  for target in $(targets_for "$file"); do
    build_target "$target" || { echo "the unmutated tree does not build: $scratch/build.log" >&2; exit 1; }
  done
  [[ $(run_tests "$file") == ok ]] || { echo "the unmutated tests fail: $scratch/test.log" >&2; exit 1; }
done

# An interrupted run leaves no mutant behind.
mutated=
trap '[[ -n $mutated ]] && cp "$root/$mutated" "$scratch/$mutated"' EXIT

declare -A tally=() caught_in=() scored_in=()
report=$scratch/report.txt
: >"$report"
say() { printf '%s\n' "$*" | tee -a "$report"; }
say "$(printf '%-4s %-15s %-38s %s' '#' fate where mutant)"
number=0
for line in "${lines[@]}"; do
  [[ -z ${line// /} || $line == \#* ]] && continue
  [[ -n $filter && $line != *"$filter"* ]] && continue
  number=$((number + 1))
  parse_mutant "$line"

  where=$file
  fate=
  mutated=$file
  if [[ ! -f $scratch/$file ]] || ! lineno=$(apply_mutant "$scratch/$file" "$original" "$replacement" "$nth"); then
    fate="not applied"
  else
    where=$file:$lineno
    built=1
    for target in $(targets_for "$file"); do build_target "$target" || built=; done
    if [[ -z $built ]]; then
      fate="build failed"
    else
      case $(run_tests "$file") in
        ok) fate=survived ;;
        failed) fate=killed ;;
        timeout) fate=timeout ;;
      esac
    fi
    cp "$root/$file" "$scratch/$file"
    mutated=
  fi
  [[ -n $equivalent ]] && fate="$fate (equivalent)"
  tally[$fate]=$((${tally[$fate]:-0} + 1))
  folder=${file%/*}
  case $fate in
    killed | timeout) caught_in[$folder]=$((${caught_in[$folder]:-0} + 1))
      scored_in[$folder]=$((${scored_in[$folder]:-0} + 1)) ;;
    survived) scored_in[$folder]=$((${scored_in[$folder]:-0} + 1)) ;;
  esac
  say "$(printf '%-4s %-15s %-38s %s  =>  %s' "$number" "${fate% (equivalent)}" "$where" "$original" "$replacement")"
  [[ -n $equivalent ]] && say "     equivalent: $equivalent"
done

# The restored files rebuild from the cache, so that the next call starts from the tree as is.
for file in "${!folders[@]}"; do
  for target in $(targets_for "$file"); do build_target "$target" || true; done
done

caught=$((${tally[killed]:-0} + ${tally[timeout]:-0}))
scored=$((caught + ${tally[survived]:-0}))
say ""
for fate in killed timeout survived "not applied" "build failed" "killed (equivalent)" \
  "timeout (equivalent)" "survived (equivalent)" "not applied (equivalent)" \
  "build failed (equivalent)"; do
  [[ -n ${tally[$fate]:-} ]] && say "$(printf '%-26s %s' "$fate:" "${tally[$fate]}")"
done
for folder in $(printf '%s\n' "${!scored_in[@]}" | sort); do
  say "$(printf '%-26s %s of %s caught' "$folder/:" "${caught_in[$folder]:-0}" "${scored_in[$folder]}")"
done
if ((scored > 0)); then
  say "score: $caught of $scored behaviour-changing mutants caught" \
    "($((100 * caught / scored)).$((1000 * caught / scored % 10)) %)"
fi
echo "report: $report"
