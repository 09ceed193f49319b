#!/usr/bin/python3
"""Checks of the lab's recursive resolvers, run inside the lab by recursive_fixture.sh.

The layout is fixed there; this file knows it. Times are behaviour checks with
generous upper bounds, not speed figures: a relay never answers early, so the
lower bounds are firm, and a miss that crosses a 250 ms relay to knot must take
clearly longer than a cached answer or a miss that crosses none. 250 ms each
way is more than unbound waits for a server it does not know yet (376 ms for
the round trip): the lab must have taught it before the first miss counts.
"""
import json
import os
import random
import socket
import statistics
import string
import sys
import time
import urllib.request

TEST_ADDRESS = '192.0.2.80'
REDIRECT_ADDRESS = '192.0.2.66'
# Resolver address: (client delay, delay to knot, redirects, view), as the layout gives them.
LAYOUT = {
    '127.0.0.11': (5, 0, False, 'lab-north'),
    '127.0.0.12': (5, 250, False, 'lab-south'),
    '127.0.0.13': (25, 0, False, 'lab-west'),
    '127.0.0.14': (5, 0, True, 'lab-south'),
}
SILENT = '127.0.0.15'
REPEATS = 5
SLACK_MS = 150  # what a loaded machine may add to a median

failures = []


def fail(message):
    print(f'FAIL: {message}', file=sys.stderr)
    failures.append(message)


def read_name(message, offset):
    """Skips a possibly compressed name; returns the offset after it."""
    for _ in range(128):
        length = message[offset]
        if length & 0xC0 == 0xC0:
            return offset + 2
        offset += 1 + length
        if length == 0:
            return offset
    raise ValueError('name too long')


def ask(address, name, timeout=3.0):
    """One A query over UDP. Returns (rcode, [addresses], milliseconds) or None on time-out."""
    query_id = random.randrange(0x10000)
    question = b''.join(bytes([len(label)]) + label.encode() for label in name.split('.')) + b'\0'
    # Recursion desired, one question.
    header = query_id.to_bytes(2, 'big') + bytes.fromhex('0100' '0001' '0000' '0000' '0000')
    query = header + question + bytes.fromhex('00010001')  # A, IN
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        s.connect((address, 53))
        start = time.monotonic()
        s.send(query)
        try:
            while True:
                answer = s.recv(4096)
                if len(answer) >= 12 and int.from_bytes(answer[:2], 'big') == query_id:
                    break
        except OSError:  # a time-out, or nothing listening
            return None
        elapsed = (time.monotonic() - start) * 1000
    rcode = answer[3] & 0x0F
    count = int.from_bytes(answer[6:8], 'big')
    offset = read_name(answer, 12) + 4
    addresses = []
    for _ in range(count):
        offset = read_name(answer, offset)
        kind = int.from_bytes(answer[offset:offset + 2], 'big')
        length = int.from_bytes(answer[offset + 8:offset + 10], 'big')
        data = answer[offset + 10:offset + 10 + length]
        if kind == 1 and len(data) == 4:
            addresses.append(socket.inet_ntoa(data))
        offset += 10 + length
    return rcode, addresses, elapsed


def fresh_label(zone):
    return ''.join(random.choices(string.ascii_lowercase + string.digits, k=12)) + '.' + zone


def times_of(address, names, expect_rcode, expect_addresses, what):
    """Asks for each name in turn; checks every answer; returns their times."""
    times = []
    for name in names:
        result = ask(address, name)
        if result is None:
            fail(f'{address} {what}: no answer for {name}')
            continue
        rcode, addresses, elapsed = result
        if (rcode, addresses) != (expect_rcode, expect_addresses):
            fail(f'{address} {what}: {name} answered rcode {rcode} {addresses}, '
                 f'expected rcode {expect_rcode} {expect_addresses}')
        times.append(elapsed)
    return times


def median(times):
    return statistics.median(times) if times else None


def within(address, what, value, low, high):
    if value is None:
        return
    print(f'{address} {what}: median {value:.1f} ms (expected {low} to {high})')
    if not low - 1 <= value < high:
        fail(f'{address} {what}: median {value:.1f} ms, expected {low} to {high} ms')


def main():
    domain = os.environ.get('VANTORO_TEST_DOMAIN')
    zone = os.environ.get('VANTORO_UNCACHED_ZONE')
    if (domain, zone) != ('www.bench.test', 'nx.bench.test'):
        fail(f'test domain [{domain}] and uncached zone [{zone}]')
        return

    # The list service serves every resolver in its view.
    with urllib.request.urlopen(f'http://{os.environ["VANTORO_LIST_HOST"]}/Api/getLdns', timeout=10) as r:
        document = json.load(r)
    served = {info['vip']: view['view_name'] for view in document['data'] for info in view['info']}
    expected = {address: entry[3] for address, entry in LAYOUT.items()} | {SILENT: 'lab-north'}
    if served != expected:
        fail(f'views served {served}, expected {expected}')

    misses = {}
    for address, (client, auth, redirects, _) in LAYOUT.items():
        # The lab asked for the test domain once already: these are cache hits.
        cached = times_of(address, [domain] * REPEATS, 0, [TEST_ADDRESS], 'cached')
        within(address, 'cached', median(cached), 2 * client, 2 * client + SLACK_MS)
        labels = [fresh_label(zone) for _ in range(REPEATS)]
        if redirects:
            times_of(address, labels, 0, [REDIRECT_ADDRESS], 'fresh label, redirecting')
            continue
        times = times_of(address, labels, 3, [], 'fresh label')
        misses[address] = median(times)
        expected = 2 * (client + auth)
        within(address, 'miss', misses[address], expected, expected + 2 * SLACK_MS)
        # Generous, but less than the 376 ms of a query unbound sends again.
        if times and times[0] >= expected + 2 * SLACK_MS:
            fail(f'{address}: the first miss took {times[0]:.1f} ms, expected less than '
                 f'{expected + 2 * SLACK_MS} ms')

    slow, quick = misses.get('127.0.0.12'), misses.get('127.0.0.11')
    if slow is not None and quick is not None and slow - quick < 300:
        fail(f'a miss behind 250 ms to knot took {slow:.1f} ms, one behind none {quick:.1f} ms')

    if ask(SILENT, domain, timeout=1.0) is not None:
        fail(f'the silent resolver {SILENT} answered')


if __name__ == '__main__':
    main()
    sys.exit(1 if failures else 0)
