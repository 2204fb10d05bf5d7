#!/usr/bin/env python3
"""A discovery client on the terminal's network.

discoveryclient.py HOST PORT SOURCE PAYLOAD_HEX WAIT_SECONDS first|all

Takes an arbitrary free port P, prints "port P", sends the payload as one datagram from
SOURCE:P to HOST:PORT and prints every datagram that arrives at port P (broadcasts included) as
"reply HEX ADDRESS PORT", until WAIT_SECONDS have passed or, with "first", after the first one.
"""
import socket
import sys
import time


def main():
    host, port, source, payload, wait, mode = sys.argv[1:7]
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    receiver.bind(("", 0))
    own_port = receiver.getsockname()[1]
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sender.bind((source, own_port))
    print("port", own_port, flush=True)
    sender.sendto(bytes.fromhex(payload), (host, int(port)))

    deadline = time.monotonic() + float(wait)
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            break
        receiver.settimeout(remaining)
        try:
            data, address = receiver.recvfrom(65536)
        except socket.timeout:
            break
        print("reply", data.hex() or "-", address[0], address[1], flush=True)
        if mode == "first":
            break


if __name__ == "__main__":
    main()
