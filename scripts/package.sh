#!/usr/bin/env bash
# Builds the Debian package in one command and checks it with lintian:
#   scripts/package.sh                 -> dist/vantoro_<version>_<arch>.deb
# Then install it with: sudo apt-get install ./dist/vantoro_*.deb
#
#   scripts/package.sh --try-install   also installs the package on this
#       machine (as root), checks that installing started nothing that listens,
#       purges it again and checks that no file is left behind.
#
# The package is built from a copy of the tracked files in a temporary folder,
# so the checkout stays clean and dpkg-buildpackage's results (which it writes
# beside the source folder) land in dist/ only.
set -euo pipefail
cd "$(dirname "$0")/.."
try_install=false
case "${1:-}" in
    "") ;;
    --try-install) try_install=true ;;
    *) echo "usage: scripts/package.sh [--try-install]" >&2; exit 2 ;;
esac
scripts/install-deps.sh

work=$(mktemp -d /tmp/vantoro-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vantoro"
git ls-files -z | xargs -0 cp -a --parents -t "$work/vantoro"

start=$(date +%s)
(
    cd "$work/vantoro"
    dpkg-checkbuilddeps
    DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
        dpkg-buildpackage -b -us -uc
)
built=$(date +%s)

# Errors and warnings fail the build; the overrides in debian/ say why each
# remaining note is expected.
lintian --fail-on error,warning --info "$work"/vantoro_*.changes
checked=$(date +%s)

mkdir -p dist
rm -f dist/vantoro_*.deb
cp "$work"/vantoro_*.deb dist/
deb=$(ls dist/vantoro_*_*.deb | grep -v dbgsym)
echo "package: $deb"
echo "build: $((built - start)) s, lintian: $((checked - built)) s"

if $try_install; then
    [ "$(id -u)" -eq 0 ] || { echo "--try-install needs root" >&2; exit 1; }
    snapshot() {
        find /etc /usr /var /opt -xdev \( -path /var/cache -o -path /var/lib/apt/lists \
            -o -path /var/log -o -path /var/lib/dpkg -o -path /var/tmp \) -prune -o -print \
            2>/dev/null | sort
    }
    snapshot > "$work/before"
    ss -Htlnu | sort > "$work/listening-before"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb"
    ss -Htlnu | sort > "$work/listening-after"
    if ! diff "$work/listening-before" "$work/listening-after"; then
        echo "installing the package left something listening" >&2
        exit 1
    fi
    /usr/bin/vantoro-cli --help > /dev/null
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vantoro
    snapshot > "$work/after"
    if ! diff "$work/before" "$work/after"; then
        echo "purging the package left files behind (or removed others)" >&2
        exit 1
    fi
    echo "installed and purged: nothing left behind, nothing started listening"
fi
