#!/usr/bin/python3
"""A scripted resolver for redirection shapes no real server takes on demand.

usage: lying_peer.py MODE LISTEN UPSTREAM ZONE

Listens on LISTEN port 53 (UDP), hands every query to the real resolver at
UPSTREAM port 53 and passes its reply back, except that some NXDOMAIN replies
are turned into a made-up address, as resolvers that redirect typing errors
do. MODE says which:
  aaaa     AAAA questions only; every A question gets the truth
  spare12  every name except one whose first label has twelve characters
           (the label an older redirection check asked, and nothing else)
  zone     names under ZONE only; names anywhere else get the truth
"""
import select
import socket
import struct
import sys

TYPE_A, TYPE_AAAA = 1, 28
RCODE_NXDOMAIN = 3
MADE_UP = {TYPE_A: socket.inet_pton(socket.AF_INET, '192.0.2.66'),
           TYPE_AAAA: socket.inet_pton(socket.AF_INET6, '2001:db8::66')}


def question_of(query):
    """The question's labels, type and end offset; None for a query we cannot read."""
    at, labels = 12, []
    while at < len(query) and query[at] != 0:
        length = query[at]
        if length & 0xc0 or at + 1 + length > len(query) or len(labels) > 127:
            return None
        labels.append(query[at + 1:at + 1 + length].decode('ascii', 'replace').lower())
        at += 1 + length
    if at + 5 > len(query):
        return None
    qtype = struct.unpack('!H', query[at + 1:at + 3])[0]
    return labels, qtype, at + 5


def lies_for(mode, zone, labels, qtype):
    if qtype not in MADE_UP:
        return False
    if mode == 'aaaa':
        return qtype == TYPE_AAAA
    if mode == 'spare12':
        return not labels or len(labels[0]) != 12
    if mode == 'zone':
        return labels[-len(zone):] == zone and len(labels) > len(zone)
    raise SystemExit(f'lying_peer: unknown mode {mode}')


def made_up_answer(query, question_end, qtype):
    header = query[:2] + struct.pack('!HHHHH', 0x8180, 1, 1, 0, 0)
    data = MADE_UP[qtype]
    record = struct.pack('!HHHIH', 0xc00c, qtype, 1, 60, len(data)) + data
    return header + query[12:question_end] + record


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    mode, listen, upstream, zone = sys.argv[1:]
    zone_labels = zone.lower().strip('.').split('.')
    lies_for(mode, zone_labels, [], TYPE_A)  # an unknown mode ends here, at once
    clients = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    clients.bind((listen, 53))
    resolver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    resolver.connect((upstream, 53))
    # Queries in flight by the ID they carry upstream: clients' own IDs may
    # clash. A reply that never comes leaves its slot to be reused.
    pending = {}
    next_id = 0
    while True:
        ready, _, _ = select.select([clients, resolver], [], [])
        if clients in ready:
            query, client = clients.recvfrom(4096)
            if len(query) >= 12:
                next_id = (next_id + 1) & 0xffff
                pending[next_id] = (client, query)
                resolver.send(struct.pack('!H', next_id) + query[2:])
        if resolver in ready:
            reply = resolver.recv(4096)
            if len(reply) < 12:
                continue
            entry = pending.pop(struct.unpack('!H', reply[:2])[0], None)
            if entry is None:
                continue
            client, query = entry
            question = question_of(query)
            if question is not None and reply[3] & 0x0f == RCODE_NXDOMAIN and \
                    lies_for(mode, zone_labels, question[0], question[1]):
                reply = made_up_answer(query, question[2], question[1])
            clients.sendto(query[:2] + reply[2:], client)


if __name__ == '__main__':
    main()
