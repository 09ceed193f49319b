#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantoro needs.
# Safe to run again; it only installs what is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libsystemd-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libzip-dev zip libpugixml-dev libfontconfig-dev
  fonts-wqy-microhei
  # window shapes for rounded corners; crc32 for the toolkit's test zips
  libx11-dev libxext-dev zlib1g-dev
  # real peers the tests start on loopback or on a private bus
  dnsmasq-base dante-server dbus-daemon dbus-bin python3 python3-dbusmock iproute2 util-linux
  # the window under a virtual display, and the skin's image script
  xvfb openbox xdotool imagemagick python3-pil
  # xprop: the window test waits for the window manager to announce itself
  x11-utils
  # manual pages; the installed files' validators; the Debian package build
  scdoc man-db desktop-file-utils appstream debhelper dpkg-dev fakeroot lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
