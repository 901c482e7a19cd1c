#!/usr/bin/env python3
"""Checks the local-network door from outside: the 9th connection from one
address is closed at once while 8 are open, and a silent connection is
closed after about 5 seconds.

Usage: door_check.py HOST PORT    (prints PASS/FAIL lines; exit 1 on a FAIL)
"""
import socket
import sys
import time


def closed_within(sock, seconds):
    """Seconds until the peer closed the connection, or None when it stayed open."""
    sock.settimeout(seconds)
    start = time.monotonic()
    try:
        data = sock.recv(1)
        return time.monotonic() - start if data == b"" else None
    except socket.timeout:
        return None
    except (ConnectionResetError, BrokenPipeError):
        return time.monotonic() - start


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    failed = False

    held = [socket.create_connection((host, port), timeout=2) for _ in range(8)]
    ninth = socket.create_connection((host, port), timeout=2)
    t = closed_within(ninth, 1.0)
    ok = t is not None
    print("%s: 9th connection from one address closed at once (%s)"
          % ("PASS" if ok else "FAIL", "after %.2f s" % t if ok else "still open after 1 s"))
    failed |= not ok
    still_open = sum(1 for s in held if closed_within(s, 0.05) is None)
    ok = still_open == 8
    print("%s: the 8 before it stay open (%d of 8)" % ("PASS" if ok else "FAIL", still_open))
    failed |= not ok
    for s in held + [ninth]:
        s.close()
    time.sleep(0.3)  # the door counts the closed ones down

    silent = socket.create_connection((host, port), timeout=2)
    t = closed_within(silent, 12.0)
    ok = t is not None and 4.0 <= t <= 7.0
    print("%s: a silent connection is closed after about 5 s (%s)"
          % ("PASS" if ok else "FAIL", "after %.2f s" % t if t is not None else "open after 12 s"))
    failed |= not ok
    silent.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
