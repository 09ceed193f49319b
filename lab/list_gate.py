"""Stands in front of the list service and refuses the first N requests,
then relays every later connection to the real service. A refusal is a reset
without a word ("reset", as an unreachable service looks to the client), an
HTTP 500 answer ("500", a service that is up but failing), or a connection
taken and never answered ("hang", a service stuck mid-request: what a stop
must be able to cut short).

usage: list_gate.py LISTEN_HOST:PORT SERVICE_HOST:PORT REFUSALS [reset|500|hang]
Prints "ready" once it listens."""

import socket
import struct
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


def answer_500(client):
    client.settimeout(5)
    request = b''
    try:
        while b'\r\n\r\n' not in request and len(request) < 65536:
            data = client.recv(4096)
            if not data:
                break
            request += data
        body = b'service failing'
        client.sendall(b'HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n'
                       b'Content-Length: %d\r\nConnection: close\r\n\r\n%s' % (len(body), body))
    except OSError:
        pass
    client.close()


def main():
    listen_address, service_address = split(sys.argv[1]), split(sys.argv[2])
    refusals = int(sys.argv[3])
    mode = sys.argv[4] if len(sys.argv) > 4 else 'reset'
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(listen_address)
    server.listen(16)
    print('ready', flush=True)
    held = []
    while True:
        client, _ = server.accept()
        if refusals > 0:
            refusals -= 1
            if mode == '500':
                answer_500(client)
            elif mode == 'hang':
                held.append(client)
            else:
                # A reset rather than an orderly close: no answer at all.
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                client.close()
            continue
        threading.Thread(target=relay, args=(client, service_address), daemon=True).start()


if __name__ == '__main__':
    main()
