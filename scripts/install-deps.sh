#!/usr/bin/env bash
# Installs the Debian 12 packages Vantrel needs.
#   scripts/install-deps.sh          what building and running the programs need
#   scripts/install-deps.sh --tests  that, and the tools of the tests, benchmarks and package checks
# Daemons that come with a package (munge, Slurm) are never left enabled or running as system
# services: the one test that needs them starts its own, under a temporary folder.
set -euo pipefail

run_packages=(
  cmake ninja-build pkg-config g++
  qt6-base-dev libxcb1-dev nlohmann-json3-dev zlib1g-dev libpng-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)
test_packages=(
  make clang clang-format libgtest-dev libbenchmark-dev gstreamer1.0-tools
  xvfb xauth x11-utils xdotool
  parallel locales python3
  help2man man-db lintian desktop-file-utils appstream
  slurm-wlm munge
)
# The services of test_packages that Debian enables on installation.
services=(munge.service slurmctld.service slurmd.service)

packages=("${run_packages[@]}")
tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true packages+=("${test_packages[@]}") ;;
  *) echo "install-deps: unknown argument '$1' (use --tests or nothing)" >&2; exit 2 ;;
esac

# A locale with a decimal comma, for the test that numbers are written with a dot whatever the
# user's locale says.
have_comma_locale() { ! $tests || locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && have_comma_locale && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # No service is started during the installation (exit 101 of policy-rc.d: "action forbidden");
  # an existing policy is left as it was.
  policy=/usr/sbin/policy-rc.d
  own_policy=false
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 755 "$policy"
    own_policy=true
  fi
  status=0
  "${as_root[@]}" apt-get update && "${as_root[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}" || status=$?
  ! $own_policy || "${as_root[@]}" rm -f "$policy"
  [ $status -eq 0 ] || exit $status
  # ... and none stays enabled for the next boot.
  for service in "${services[@]}"; do
    [ -e "/lib/systemd/system/$service" ] || continue
    if command -v systemctl >/dev/null; then
      "${as_root[@]}" systemctl disable "$service" >/dev/null 2>&1 || true
    else
      "${as_root[@]}" rm -f /etc/systemd/system/*.wants/"$service"
    fi
  done
fi
have_comma_locale || "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
