"""Stands in front of the list service and hangs up on the first N
connections without a word, as an unreachable service would look to the
client, then relays every later connection to the real service.

usage: list_gate.py LISTEN_HOST:PORT SERVICE_HOST:PORT REFUSALS
Prints "ready" once it listens."""

import socket
import sys
import threading


def split(address):
    host, port = address.rsplit(':', 1)
    return host, int(port)


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def relay(client, service_address):
    try:
        service = socket.create_connection(service_address, timeout=10)
    except OSError:
        client.close()
        return
    service.settimeout(None)
    back = threading.Thread(target=pump, args=(service, client), daemon=True)
    back.start()
    pump(client, service)
    back.join(timeout=35)
    client.close()
    service.close()


def main():
    listen_address, service_address = split(sys.argv[1]), split(sys.argv[2])
    refusals = int(sys.argv[3])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(listen_address)
    server.listen(16)
    print('ready', flush=True)
    while True:
        client, _ = server.accept()
        if refusals > 0:
            refusals -= 1
            # A reset rather than an orderly close: no answer at all.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
            client.close()
            continue
        threading.Thread(target=relay, args=(client, service_address), daemon=True).start()


if __name__ == '__main__':
    main()
