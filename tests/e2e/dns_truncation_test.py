#!/usr/bin/python3
"""End to end: a domain whose MX set does not fit one UDP answer still has its mail go to its
best exchanger.

dnsmasq in a network namespace (netrig.Rig) serves a domain with many exchangers, the best one
answered last, so that the UDP answer to a query offering a 1232-byte payload comes back
truncated (TC) without it; the domain also has an address of its own, where a program that
took the truncated answer as "no MX" would deliver instead. The program must ask again over
TCP, deliver to the best exchanger and nothing to the domain's own address.

Usage: dns_truncation_test.py PATH_TO_TOLVANE [--keep] [--verbose]
Needs root and `ip netns`; without them it skips as mail_delivery_test.py does.
"""

import argparse
import os
import socket
import struct
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mail_delivery_test as delivery  # noqa: E402
import netrig  # noqa: E402
from netrig import host, mx  # noqa: E402

DOMAIN = "big.test"
BEST = "best-exchanger." + DOMAIN
BEST_ADDR = "127.0.0.2"
DOMAIN_ADDR = "127.0.0.9"  # where an implicit-MX fallback would go
OTHERS = ["exchanger-%02d-with-a-rather-long-label.%s" % (i, DOMAIN) for i in range(40)]
UDP_PAYLOAD = 1232
TYPE_MX = 15


def records():
    # dnsmasq answers its MX lines in reverse order: the best one, first here, comes last.
    listed = [mx(DOMAIN, BEST, 1)] + [mx(DOMAIN, name, 50 + i) for i, name in enumerate(OTHERS)]
    return listed + [host(BEST, BEST_ADDR), host(DOMAIN, DOMAIN_ADDR)]


def mx_query(query_id, edns):
    packet = bytearray(netrig.dns_query_packet(DOMAIN, TYPE_MX, query_id))
    if edns:
        packet[10:12] = struct.pack(">H", 1)
        packet += b"\x00" + struct.pack(">HHIH", 41, UDP_PAYLOAD, 0, 0)
    return bytes(packet)


def exchangers_in(message):
    """(TC flag, set of exchanger names in the answer section) of a reply."""
    flags, qd, an = struct.unpack(">HHH", message[2:8])

    def name_at(pos):
        labels, end = [], None
        while True:
            length = message[pos]
            if length & 0xC0 == 0xC0:
                end = end or pos + 2
                pos = ((length & 0x3F) << 8) | message[pos + 1]
                continue
            if length == 0:
                return ".".join(labels), end or pos + 1
            labels.append(message[pos + 1:pos + 1 + length].decode("ascii"))
            pos += 1 + length

    pos = 12
    for _ in range(qd):
        pos = name_at(pos)[1] + 4
    found = set()
    for _ in range(an):
        pos = name_at(pos)[1]
        rtype, _, _, rdlength = struct.unpack(">HHIH", message[pos:pos + 10])
        if rtype == TYPE_MX:
            found.add(name_at(pos + 12)[0])
        pos += 10 + rdlength
    return bool(flags & 0x0200), found


def ask_udp(rig, edns):
    def exchange():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(3)
            s.sendto(mx_query(0x5151, edns), ("127.0.0.1", 53))
            return s.recvfrom(65535)[0]
    return exchangers_in(rig.in_netns(exchange))


def ask_tcp(rig):
    def exchange():
        with socket.create_connection(("127.0.0.1", 53), timeout=3) as s:
            query = mx_query(0x5252, True)
            s.sendall(struct.pack(">H", len(query)) + query)
            data = b""
            while len(data) < 2 or len(data) < 2 + struct.unpack(">H", data[:2])[0]:
                chunk = s.recv(65535)
                if not chunk:
                    break
                data += chunk
            return data[2:]
    return exchangers_in(rig.in_netns(exchange))


def scenario_truncated_mx_set(s):
    """The best exchanger is only in the whole (TCP) answer: it receives the mail."""
    s.rig.start_dns(records())
    # The rig itself: the UDP answers really leave the best exchanger out, TCP has it all.
    for edns in (False, True):
        truncated, names = ask_udp(s.rig, edns)
        delivery.check(truncated and BEST not in names,
                       "dnsmasq's UDP answer (EDNS %s) is not truncated before the best "
                       "exchanger: TC=%s, %d names" % (edns, truncated, len(names)))
    truncated, names = ask_tcp(s.rig)
    delivery.check(not truncated and names == set(OTHERS) | {BEST},
                   "dnsmasq's TCP answer: TC=%s, %d names" % (truncated, len(names)))

    best = s.rig.start_smtp(BEST_ADDR)
    own = s.rig.start_smtp(DOMAIN_ADDR)
    s.expect_sent(s.once("user@" + DOMAIN))
    s.expect_delivered(best, 1, "user@" + DOMAIN)
    s.expect_empty(own)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tolvane")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--verbose", action="store_true", help="pass --verbose to tolvane")
    args = parser.parse_args()
    if not os.access(args.tolvane, os.X_OK):
        print("FAIL: %s is not an executable" % args.tolvane)
        return 1
    unavailable = netrig.rig_unavailable("end-to-end mail test")
    if unavailable is not None:
        return unavailable
    client = delivery.TolvaneClient(args.tolvane, verbose=args.verbose)
    root = Path(tempfile.mkdtemp(prefix="tolvane-e2e-dns-"))
    return netrig.run_scenarios(
        ["truncated_mx_set"],
        lambda name: delivery.run_scenario(name, scenario_truncated_mx_set, client, root), root,
        args.keep)


if __name__ == "__main__":
    sys.exit(main())
