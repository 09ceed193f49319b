#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantoro needs.
# Safe to run again; it only installs what is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsystemd-dev
  # vantoro-listd's HTTP server and its TLS
  libmicrohttpd-dev libgnutls28-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libpng-dev libzip-dev zip libpugixml-dev libfontconfig-dev
  fonts-wqy-microhei
  # window shapes for rounded corners; crc32 for the toolkit's test zips
  libx11-dev libxext-dev zlib1g-dev
  # /etc/services and /etc/protocols: tessaro's service and protocol names
  netbase
  # real peers the tests start on loopback or on a private bus
  dnsmasq-base dante-server dbus-daemon dbus-bin python3 python3-dbusmock iproute2 util-linux
  # the window under a virtual display, and the skin's image script
  xvfb openbox xdotool imagemagick python3-pil
  # xprop: the window test waits for the window manager to announce itself
  x11-utils
  # xclip: the window test reads what Ctrl+C put on the X clipboard
  xclip
  # Daemons the tests run by hand inside namespaces they create, each with a
  # configuration of its own: Debian's NetworkManager (adapter and lab tests), unbound
  # and knot (the lab's recursive resolvers and their authoritative server). Installed
  # for their programs only; see install_without_starting below. kdig asks them.
  network-manager unbound knot knot-dnsutils
  # nft: the probe tests' reject rules (ICMP errors from the kernel) inside namespaces
  # they create; its service, which would load /etc/nftables.conf, never runs.
  nftables
  # the message catalogues (msgfmt), and the locales the tests generate into
  # the build with localedef
  gettext locales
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
fi

# The tests need these daemons' programs, never their services. Where one was not
# installed before (a server, a container), installing it must leave the machine's own
# networking exactly as it was: no start during the install, nothing enabled at boot
# (unbound-resolvconf would even rewrite /etc/resolv.conf). Where it is installed
# already (a desktop), none of this runs and nothing changes.
declare -A daemon_units=(
  [network-manager]="NetworkManager.service NetworkManager-wait-online.service NetworkManager-dispatcher.service"
  [unbound]="unbound.service unbound-resolvconf.service"
  [knot]="knot.service"
  [nftables]="nftables.service"
)
install_without_starting() {
  # policy-rc.d is how Debian lets an administrator veto service starts from maintainer
  # scripts (invoke-rc.d and deb-systemd-invoke both ask it). Keep one that is there.
  local policy=/usr/sbin/policy-rc.d saved=""
  if [ -e "$policy" ]; then
    saved="$(mktemp)"
    $sudo_cmd cp -p "$policy" "$saved"
  fi
  printf '#!/bin/sh\n# installing Vantoro test dependencies: no service starts\nexit 101\n' |
    $sudo_cmd tee "$policy" >/dev/null
  $sudo_cmd chmod 755 "$policy"
  # Put the administrator's policy back even when the install is interrupted.
  restore_policy() {
    if [ -n "$saved" ]; then
      $sudo_cmd cp -p "$saved" "$policy" && rm -f "$saved"
    else
      $sudo_cmd rm -f "$policy"
    fi
  }
  trap restore_policy EXIT
  local status=0
  $sudo_cmd apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "$@" || status=$?
  restore_policy
  trap - EXIT
  return "$status"
}
keep_daemons_off() {
  # Each package enables its units for the next boot; turn that back off. systemctl
  # edits only links here and works without a running systemd; --no-reload keeps it
  # from talking to a manager that may not exist.
  local package
  for package in "$@"; do
    if command -v systemctl >/dev/null; then
      # shellcheck disable=SC2086 # a list of unit names
      $sudo_cmd systemctl --no-reload disable ${daemon_units[$package]} >/dev/null 2>&1 || true
    fi
    if [ -e "/etc/init.d/$package" ] && command -v update-rc.d >/dev/null; then
      $sudo_cmd update-rc.d "$package" disable >/dev/null 2>&1 || true
    fi
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  others=()
  daemons=()
  for p in "${missing[@]}"; do
    if [ -n "${daemon_units[$p]:-}" ]; then daemons+=("$p"); else others+=("$p"); fi
  done
  if [ ${#others[@]} -gt 0 ]; then
    $sudo_cmd apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${others[@]}"
  fi
  if [ ${#daemons[@]} -gt 0 ]; then
    install_without_starting "${daemons[@]}"
    keep_daemons_off "${daemons[@]}"
  fi
fi

# systemd-resolved for the DNS-over-TLS tests, unpacked and never installed: its
# maintainer script would turn /etc/resolv.conf into a link to a stub that answers
# only while resolved runs, which breaks every lookup of a machine where it does not
# (a container, CI). testing/nm_real/nm-real --resolved runs it from here, inside its
# own namespaces. The version must be the installed systemd's: it uses its libraries.
sudo_cmd="${sudo_cmd:-}"
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
resolved_version="$(dpkg-query -W -f='${Version}' systemd)"
resolved_root="/var/cache/vantoro/systemd-resolved-$resolved_version"
if [ ! -x "$resolved_root/lib/systemd/systemd-resolved" ]; then
  download="$(mktemp -d)"
  chmod 755 "$download" # apt's download user writes here
  (cd "$download" && apt-get download -q "systemd-resolved=$resolved_version")
  $sudo_cmd mkdir -p "$resolved_root"
  $sudo_cmd dpkg-deb -x "$download"/systemd-resolved_*.deb "$resolved_root"
  rm -rf "$download"
fi
