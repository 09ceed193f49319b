#!/usr/bin/env bash
# Exec to first painted frame of the window program, beside a bare SDL2
# window and a bare Xlib window, as the X server sees it (first-frame-probe).
#
#   ui/bench/first_frame.sh BUILD_DIR [RUNS] [PROGRAM...]
#
# Starts a private Xvfb (black root, no window manager), then runs each
# program RUNS times (default 25, at least 20), taking turns so that a change
# in the machine's load falls on all of them alike, and prints the median,
# fastest and slowest times in milliseconds. PROGRAM adds more window
# programs to compare (an older build of vantoro, say).
#
# Nothing leaves this machine's loopback: the list service is a closed port
# on 127.0.0.1, the public resolvers are 127.0.0.1, and both D-Bus addresses
# point at nothing, so neither the system bus nor a session bus (which libdbus
# would otherwise start through dbus-launch) is reached. Use a Release or
# RelWithDebInfo build.
set -euo pipefail

build=${1:?usage: first_frame.sh BUILD_DIR [RUNS] [PROGRAM...]}
runs=${2:-25}
shift $(($# >= 2 ? 2 : 1))
if ((runs < 20)); then
    echo "first_frame.sh: at least 20 runs" >&2
    exit 2
fi
probe=$build/ui/bench/first-frame-probe
programs=("$build/ui/vantoro" "$@" "$build/ui/bench/bare-sdl-window" "$build/ui/bench/bare-x11-window")
for p in "$probe" "${programs[@]}"; do
    [[ -x $p ]] || { echo "first_frame.sh: $p is not built" >&2; exit 2; }
done

work=$(mktemp -d)
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -br -nolisten tcp \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 20 -u "$display_fd" number || { echo "first_frame.sh: Xvfb did not start" >&2; exit 1; }

export DISPLAY=:$number
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bench-session
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bench-system
export VANTORO_LIST_HOST=127.0.0.1:9 VANTORO_DEFAULT_DNS=127.0.0.1 VANTORO_DEFAULT_BACKUP_DNS=127.0.0.1
unset VANTORO_LIST_URL

# One unmeasured start each fills the page cache.
for p in "${programs[@]}"; do
    "$probe" "$p" >/dev/null
done
for ((r = 0; r < runs; ++r)); do
    for i in "${!programs[@]}"; do
        "$probe" "${programs[$i]}" >>"$work/times.$i"
    done
done

printf '%-50s %8s %8s %8s  (%d runs, load %s)\n' "exec to first frame, ms" median fastest slowest \
    "$runs" "$(cut -d' ' -f1 /proc/loadavg)"
for i in "${!programs[@]}"; do
    sort -n "$work/times.$i" | awk -v name="${programs[$i]#"$build"/}" '
        { t[NR] = $1 }
        END {
            m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%-50s %8.1f %8.1f %8.1f\n", name, m, t[1], t[NR]
        }'
done
