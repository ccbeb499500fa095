#!/usr/bin/env bash
# Makes the Debian package from the build tree with CPack and checks it: its name and version
# against the programs' --version, its dependencies, its files, lintian (no error), the menu
# entries (desktop-file-validate), the metainfo (appstreamcli validate), and the unpacked tree
# (dpkg -x): each program's --version and a headless replay of the test scene from there.
# Arguments: BUILD_DIR PROGRAM... (the build tree's programs, by path)
# Exits 77 (skipped) when a checking tool is missing; scripts/install-deps.sh installs them.
set -euo pipefail
build=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

version=$("$1" --version | awk '{print $2}')
[ -n "$version" ] || fail "no version from $1 --version"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > cpack.log 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb="$work/out/vantrel_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good gstreamer1.0-libav; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

lintian --no-tag-display-limit "$deb" > "$work/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian: $(grep '^E: ' "$work/lintian.txt")"; fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in "$@"; do
  name=$(basename "$program")
  id="org.vantrel.Vantrel${name#vantrel-}"
  for file in "usr/bin/$name" "usr/libexec/vantrel/$name" "usr/libexec/vantrel/$name-windows" \
    "usr/share/man/man1/$name.1.gz" "usr/share/applications/$id.desktop" \
    "usr/share/metainfo/$id.metainfo.xml"; do
    [ -e "$root/$file" ] || fail "the package has no /$file"
  done
  # The manual page is the program's real --help: every option it lists is in the page.
  # (The page is read once: grep -q at the end of a pipe would end it early, and pipefail would
  # take the writer's broken pipe for a failure.)
  page=$(zcat "$root/usr/share/man/man1/$name.1.gz" | sed 's/\\-/-/g; s/\\f[BRI]//g')
  for option in $("$program" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option" <<< "$page" || fail "$name.1 does not describe $option"
  done
  # Its synopsis is set as --help sets the usage: each line whole, none split or hyphenated.
  rendered=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/$name.1.gz" 2>/dev/null |
    sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
  while read -r line; do
    grep -qF -- "$line" <<< "$rendered" || fail "$name.1: the synopsis lacks the line '$line'"
  done < <("$program" --help | sed -n '2,/^$/p' | sed '/^$/d')
  grep -qx "Exec=$name" "$root/usr/share/applications/$id.desktop" ||
    fail "$id.desktop does not start $name"
  grep -qx "Icon=vantrel" "$root/usr/share/applications/$id.desktop" || fail "$id.desktop: icon"
  desktop-file-validate "$root/usr/share/applications/$id.desktop" ||
    fail "desktop-file-validate $id.desktop"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" > "$work/as.txt" 2>&1 ||
    fail "appstreamcli validate $id.metainfo.xml: $(cat "$work/as.txt")"

  # The installed program, from the unpacked tree: it runs and replays by itself.
  [ "$("$root/usr/bin/$name" --version)" = "$name $version" ] || fail "$name --version"
  "$root/usr/bin/$name" --headless --source test --frames 40 --event 10:measure \
    --output "$work/$name.csv" 2> "$work/replay.err" || fail "$name replay: $(cat "$work/replay.err")"
  [ "$(tail -n +2 "$work/$name.csv" | wc -l)" -eq 40 ] || fail "$name replay: not 40 rows"
  # The menu entry's command, with the unpacked usr/bin first on the PATH: through its link
  # there the program finds its windows program beside it in usr/libexec/vantrel, and the
  # windows run (offscreen; no camera needed) until SIGTERM ends them cleanly.
  command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
  status=0
  PATH="$root/usr/bin:$PATH" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    timeout --preserve-status -s TERM 3 $command > "$work/windows.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$name windows from the unpacked tree: $status $(cat "$work/windows.out")"
done
svg="$root/usr/share/icons/hicolor/scalable/apps/vantrel.svg"
[ -f "$svg" ] || fail "no icon"
grep -q '<svg' "$svg" || fail "the icon is not an SVG"
echo "package $(basename "$deb") checked: lintian without errors, both validators, unpacked programs run"
