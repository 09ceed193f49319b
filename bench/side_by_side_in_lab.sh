#!/usr/bin/env bash
# Benchmark of probing side by side, in the lab (needs root, like lab/lab.sh).
#
# 1. 20 resolvers with distinct delays (2 to 59 ms each way) and 2 silent ones:
#    - whole-job wall time of `vantoro-cli auto --parallel 22` against
#      `--parallel 1`, both in this run (target: at most 1/8);
#    - the log lines (times taken out) and the chosen pair of both runs must
#      be identical;
#    - each resolver's median unrounded average over REPEATS measurements
#      with 22 at once minus its median one at a time (target: at most
#      0.1 ms), measured by bench/side_by_side_probe.cpp, which runs the
#      selector's probing loop over the engine and keeps the engine's own
#      figure instead of whole milliseconds.
# 2. 200 resolvers, `vantoro-cli auto --parallel 64`: wall time, peak
#    resident memory, most open descriptors seen (sampled every 10 ms).
#
# usage: bench/side_by_side_in_lab.sh [--build DIR] [--repeats N] [--skip-200]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
repeats=3
skip_200=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --repeats) repeats="$2"; shift 2 ;;
        --skip-200) skip_200=1; shift ;;
        *) sed -n '2,17p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"
probe="$build/bench/side-by-side-probe"
[ -x "$probe" ] || { echo "bench: build the side-by-side-probe target first" >&2; exit 1; }

delays=""
for k in $(seq 0 19); do
    delays="$delays $((2 + 3 * k))"
    case "$k" in 6|13) delays="$delays silent" ;; esac
done

# Runs vantoro-cli with its arguments; prints "WALL_S PEAK_KB MOST_FDS".
cat >"$build/bench/.measure-cli.sh" <<'SH'
#!/usr/bin/env bash
out="$1"; shift
/usr/bin/time -f "%e %M" -o "$out.time" vantoro-cli "$@" >"$out.rows" 2>"$out.log" &
timer=$!
most=0
while kill -0 "$timer" 2>/dev/null; do
    pid="$(pgrep -P "$timer" -x vantoro-cli || true)"
    if [ -n "$pid" ]; then
        n="$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)"
        [ "$n" -gt "$most" ] && most="$n"
    fi
    sleep 0.01
done
wait "$timer" || true
echo "$(tail -n1 "$out.time") $most"
SH
chmod +x "$build/bench/.measure-cli.sh"

echo "== 20 resolvers and 2 silent ones, delays:$delays"
"$source_dir/lab/lab.sh" --build "$build" --delays "$delays" -- bash -c '
set -euo pipefail
probe="$1"; repeats="$2"; measure="$3"; dir="$VANTORO_LAB_DIR"
addresses=$(for r in $VANTORO_LAB_RESOLVERS; do printf "%s " "${r%%=*}"; done)
one=$("$measure" "$dir/one" auto --parallel 1)
many=$("$measure" "$dir/many" auto --parallel 22)
for run in $(seq "$repeats"); do
    "$probe" 1 $addresses >"$dir/probe-one.$run"
    "$probe" 22 $addresses >"$dir/probe-many.$run"
done
/usr/bin/python3 - "$dir" "$repeats" "$one" "$many" <<"PY"
import re, statistics, sys
folder, repeats, one, many = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), sys.argv[4].split()
def log(name):
    return open(f"{folder}/{name}.log", encoding="utf-8").read()
def without_times(text):
    # The adapter line shows the servers the previous run wrote: state, not
    # probing.
    text = re.sub(r"^检测到可切换的网卡.*\n", "", text, flags=re.M)
    text = re.sub(r"-->\[\d+ms\]$", "-->[Nms]", text, flags=re.M)
    return re.sub(r"耗时\[\d+ms\]$", "耗时[N]", text, flags=re.M)
def pair(text):
    return re.findall(r"^最优(?:备用)?DNS为\[([^]]*)\]", text, re.M)
one_wall, many_wall = float(one[0]), float(many[0])
print(f"auto --parallel 1:  {one_wall:.2f} s wall, peak RSS {int(one[1]) / 1024:.1f} MiB, most fds {one[2]}")
print(f"auto --parallel 22: {many_wall:.2f} s wall, peak RSS {int(many[1]) / 1024:.1f} MiB, most fds {many[2]}")
print(f"ratio 22/1: {many_wall / one_wall:.4f} (target <= 0.125)")
same_log = without_times(log("one")) == without_times(log("many"))
print(f"log lines and order identical (times taken out): {same_log}")
if not same_log:
    import difflib
    sys.stdout.writelines(difflib.unified_diff(without_times(log("one")).splitlines(True),
                                               without_times(log("many")).splitlines(True),
                                               "parallel 1", "parallel 22"))
pair_one, pair_many = pair(log("one")), pair(log("many"))
print(f"chosen pair: one at a time {pair_one}, side by side {pair_many}, "
      f"identical: {pair_one == pair_many}")
def figures(kind):
    per = {}
    for run in range(1, repeats + 1):
        for line in open(f"{folder}/probe-{kind}.{run}"):
            address, value = line.split()
            per.setdefault(address, []).append(None if value == "silent" else float(value))
    return per
a, b = figures("one"), figures("many")
worst = 0.0
differences = []
print(f"per resolver, median of {repeats} unrounded averages (ms): one at a time, 22 at once, difference")
for address in a:
    if any(v is None for v in a[address] + b[address]):
        print(f"  {address}: silent {a[address]} {b[address]}")
        continue
    m1, m2 = statistics.median(a[address]), statistics.median(b[address])
    worst = max(worst, m2 - m1)
    differences.append(m2 - m1)
    print(f"  {address}: {m1:8.3f} {m2:8.3f} {m2 - m1:+.3f}")
order_one = sorted((statistics.median(v), k) for k, v in a.items() if None not in v)
order_many = sorted((statistics.median(v), k) for k, v in b.items() if None not in v)
print(f"largest (22 at once - one at a time): {worst:+.3f} ms (target <= 0.1 ms); "
      f"median over resolvers {statistics.median(differences):+.3f} ms")
print(f"resolver order by median identical: {[k for _, k in order_one] == [k for _, k in order_many]}")
PY
' lab-bench "$probe" "$repeats" "$build/bench/.measure-cli.sh"

if [ "$skip_200" -eq 0 ]; then
    delays=""
    for k in $(seq 0 199); do delays="$delays $((2 + k % 58))"; done
    echo "== 200 resolvers (delays 2 to 59 ms each way), auto --parallel 64"
    "$source_dir/lab/lab.sh" --build "$build" --delays "$delays" -- bash -c '
    set -euo pipefail
    read -r wall peak fds < <("$1" "$VANTORO_LAB_DIR/big" auto --parallel 64)
    probed=$(grep -c "^正在测速 \[" "$VANTORO_LAB_DIR/big.log" || true)
    verdict=$(tail -n1 "$VANTORO_LAB_DIR/big.log")
    echo "resolvers probed: $probed; last line: $verdict"
    echo "wall ${wall} s, peak RSS $((peak / 1024)) MiB ($peak KiB), most open descriptors $fds"
    ' lab-bench "$build/bench/.measure-cli.sh"
fi
