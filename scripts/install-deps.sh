#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Idempotent and
# quiet when everything is already there. Run as root on Debian 12.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev libarchive-dev libpugixml-dev
  libcli11-dev libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libstb-dev libqrencode-dev
  libcpp-httplib-dev libboost1.81-dev
  fonts-dejavu-core
  openjdk-17-jdk-headless
  xvfb xauth x11-utils imagemagick
  zenity xdg-utils
  curl
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/launcher-apt.log 2>&1; then
  # The package lists may be stale on a fresh machine.
  apt-get update -q >>/tmp/launcher-apt.log 2>&1
  apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/launcher-apt.log 2>&1 || {
    tail -n 30 /tmp/launcher-apt.log >&2
    exit 1
  }
fi
