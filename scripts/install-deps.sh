#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Vantrel needs.
set -euo pipefail

packages=(
  cmake ninja-build make pkg-config g++ clang clang-format
  qt6-base-dev libxcb1-dev nlohmann-json3-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev zlib1g-dev libpng-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool
  parallel locales python3
  help2man lintian desktop-file-utils appstream
  slurm-wlm munge
)

# A locale with a decimal comma, for the test that numbers are written with a dot whatever the
# user's locale says.
have_comma_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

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
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
have_comma_locale || "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
