#!/usr/bin/env bash
# Benchmark of the one-click job: vantoro-cli auto in the lab with ten
# answering resolvers. Probing has a fixed pace (three queries per resolver,
# 1000 ms pauses after the first two, one resolver at a time), so the floor of
# a run is the sum over resolvers of 2000 ms plus three times its measured
# average (1500 ms of time-outs for a silent one). Reports, per run and as the
# median of the runs:
#   - overhead of the job's own duration (its "耗时" line) beyond that floor;
#   - overhead of the whole process's wall time beyond the floor;
#   - peak resident memory of vantoro-cli.
# The measured averages are whole milliseconds cut down, so the floor is at
# most 3 ms per resolver too low and the overhead shown at most that high.
#
# usage: bench/auto_in_lab.sh [--build DIR] [--repeats N] [--delays "D ..."]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
repeats=3
delays="5 10 15 20 25 30 35 40 45 50"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --repeats) repeats="$2"; shift 2 ;;
        --delays) delays="$2"; shift 2 ;;
        *) sed -n '2,15p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done

exec "$source_dir/lab/lab.sh" --build "$build" --delays "$delays" -- bash -c '
set -euo pipefail
repeats="$1"
for run in $(seq "$repeats"); do
    /usr/bin/time -f "%e %M" -o "$VANTORO_LAB_DIR/time.$run" \
        vantoro-cli auto 2>"$VANTORO_LAB_DIR/log.$run" >/dev/null
done
/usr/bin/python3 - "$VANTORO_LAB_DIR" "$repeats" <<'"'"'PY'"'"'
import re, statistics, sys
folder, repeats = sys.argv[1], int(sys.argv[2])
rows = []
for run in range(1, repeats + 1):
    log = open(f"{folder}/log.{run}", encoding="utf-8").read()
    wall_s, peak_kb = open(f"{folder}/time.{run}").read().split()[-2:]
    elapsed = re.search(r"^自动优化DNS成功，耗时\[(\d+)ms\]$", log, re.M)
    if not elapsed:
        sys.exit(f"run {run} did not succeed:\n{log}")
    times = [int(t) for t in re.findall(r"^ping \[[^]]*\]-->\[(\d+)ms\]$", log, re.M)]
    silent = len(re.findall(r"^ping \[[^]]*\] 超时$", log, re.M))
    floor = sum(2000 + 3 * t for t in times) + silent * 3500
    job = int(elapsed.group(1))
    wall = float(wall_s) * 1000
    rows.append((floor, job, wall, int(peak_kb)))
    print(f"run {run}: resolvers {len(times) + silent}, floor {floor} ms, job {job} ms "
          f"(+{100 * (job - floor) / floor:.2f} %), process {wall:.0f} ms "
          f"(+{100 * (wall - floor) / floor:.2f} %), peak RSS {int(peak_kb) / 1024:.1f} MiB")
med = lambda i: statistics.median(r[i] for r in rows)
job_overhead = statistics.median(100 * (r[1] - r[0]) / r[0] for r in rows)
wall_overhead = statistics.median(100 * (r[2] - r[0]) / r[0] for r in rows)
print(f"median of {repeats}: job overhead {job_overhead:.2f} % (target <= 2 %), "
      f"process overhead {wall_overhead:.2f} %, peak RSS {med(3) / 1024:.1f} MiB (target <= 20 MiB)")
PY
' lab-bench "$repeats"
