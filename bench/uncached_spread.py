#!/usr/bin/python3
"""The uncached figure's spread for 2, 3 and 5 lookups, inside the recursive lab.

Run by bench/uncached_spread.sh. For each count, ROUNDS figures per resolver
from uncached-probe; prints per resolver the median, the standard deviation,
the range (max - min) and the worst round's distance from the median.
usage: uncached_spread.py UNCACHED_PROBE ROUNDS ADDRESS...
"""
import statistics
import subprocess
import sys


def main():
    probe, rounds, addresses = sys.argv[1], sys.argv[2], sys.argv[3:]
    print(f'{"count":>5} {"resolver":>12} {"median":>8} {"stdev":>7} {"range":>7} '
          f'{"worst":>7} {"lost":>4} {"time s":>7}')
    for count in (2, 3, 5):
        run = subprocess.run([probe, '--count', str(count), '--rounds', rounds, *addresses],
                             capture_output=True, text=True, timeout=600, check=True)
        figures = {address: [] for address in addresses}
        lost = dict.fromkeys(addresses, 0)
        for line in run.stdout.splitlines():
            address, _, uncached, lost_here, _ = line.split()
            figures[address].append(float(uncached))
            lost[address] += int(lost_here)
        for address in addresses:
            values = figures[address]
            middle = statistics.median(values)
            # Time one resolver's lookups take: the figure times the count.
            print(f'{count:>5} {address:>12} {middle:8.1f} {statistics.stdev(values):7.1f} '
                  f'{max(values) - min(values):7.1f} '
                  f'{max(abs(v - middle) for v in values):7.1f} {lost[address]:>4} '
                  f'{middle * count / 1000:7.2f}')


if __name__ == '__main__':
    main()
