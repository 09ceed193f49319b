#!/usr/bin/python3
"""Uncached lookups against the lab's real recursive resolvers (ctest lab.uncached).

Runs inside `lab.sh --recursive "5/0 5/150 25/0 5/0/redirect"` with the
uncached-probe program as its argument. The relays never deliver early, so the
300 ms that the second resolver's misses spend on the way to knot and back
are a firm lower bound; the upper bounds are generous for a loaded machine.
"""
import statistics
import subprocess
import sys

# Resolver address: (extra round trip to knot in ms, redirects), as the layout gives them.
LAYOUT = {
    '127.0.0.11': (0, False),
    '127.0.0.12': (300, False),
    '127.0.0.13': (0, False),
    '127.0.0.14': (0, True),
}
ROUNDS = 3
NEAR_MS = 100  # what a miss at knot next door and a loaded machine may add

failures = []


def fail(message):
    print(f'FAIL: {message}', file=sys.stderr)
    failures.append(message)


def main():
    probe = sys.argv[1]
    run = subprocess.run([probe, '--cached', '--count', '3', '--rounds', str(ROUNDS), *LAYOUT],
                         capture_output=True, text=True, timeout=150, check=False)
    print(run.stdout, end='')
    if run.returncode != 0:
        fail(f'uncached-probe exited with {run.returncode}: {run.stderr.strip()}')
        return
    rows = {address: [] for address in LAYOUT}
    for line in run.stdout.splitlines():
        address, cached, uncached, lost, redirects = line.split()
        rows[address].append((float(cached), float(uncached), int(lost), redirects == '1'))

    for address, (to_knot, redirects) in LAYOUT.items():
        measured = rows[address]
        if len(measured) != ROUNDS:
            fail(f'{address}: {len(measured)} rounds, expected {ROUNDS}')
            continue
        flags = {row[3] for row in measured}
        if flags != {redirects}:
            fail(f'{address}: redirects {sorted(flags)} over the rounds, expected {redirects}')
        lost = sum(row[2] for row in measured)
        if lost:
            fail(f'{address}: {lost} uncached lookups lost')
        if redirects:
            continue
        cached = statistics.median(row[0] for row in measured)
        uncached = statistics.median(row[1] for row in measured)
        print(f'{address}: cached {cached:.1f} ms, uncached {uncached:.1f} ms')
        if to_knot == 0 and not uncached < cached + NEAR_MS:
            fail(f'{address}: uncached {uncached:.1f} ms is not near cached {cached:.1f} ms')
        if to_knot > 0 and not uncached >= cached + to_knot:
            fail(f'{address}: uncached {uncached:.1f} ms, expected at least '
                 f'{to_knot} ms more than cached {cached:.1f} ms')


if __name__ == '__main__':
    main()
    if failures:
        sys.exit(1)
    print('uncached checks passed')
