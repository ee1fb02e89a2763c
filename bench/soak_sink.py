#!/usr/bin/python3
"""An SMTP sink for the soak bench: after each message's data it answers 250, 451, or drops
the connection, at random (seeded, so a run can be repeated).

  soak_sink.py [--port N] [--seed S] [--p451 0.25] [--pdrop 0.15]

Prints "PORT n" first. Each accepted message's first "Subject:"-free marker is not parsed:
the sink only counts. On SIGTERM it prints "accepted A refused R dropped D" and exits 0.
"""

import argparse
import asyncio
import random
import signal
import sys

EOD = b"\r\n.\r\n"


class Counts:
    accepted = 0
    refused = 0
    dropped = 0


class Sink(asyncio.Protocol):
    def __init__(self, rng, p451, pdrop):
        self.rng, self.p451, self.pdrop = rng, p451, pdrop
        self.buffer = b""
        self.in_data = False

    def connection_made(self, transport):
        self.transport = transport
        transport.write(b"220 soak.bench ESMTP\r\n")

    def data_received(self, chunk):
        self.buffer += chunk
        while True:
            if self.in_data:
                end = self.buffer.find(EOD)
                if end < 0:
                    self.buffer = self.buffer[-4:]
                    return
                self.buffer = self.buffer[end + len(EOD):]
                self.in_data = False
                draw = self.rng.random()
                if draw < self.pdrop:
                    Counts.dropped += 1
                    self.transport.abort()
                    return
                if draw < self.pdrop + self.p451:
                    Counts.refused += 1
                    self.transport.write(b"451 4.3.0 try again later\r\n")
                else:
                    Counts.accepted += 1
                    self.transport.write(b"250 2.0.0 accepted\r\n")
                continue
            end = self.buffer.find(b"\r\n")
            if end < 0:
                return
            line, self.buffer = self.buffer[:end], self.buffer[end + 2:]
            verb = line[:4].upper()
            if verb == b"EHLO":
                self.transport.write(b"250-soak.bench\r\n250 8BITMIME\r\n")
            elif verb == b"DATA":
                self.in_data = True
                self.buffer = b"\r\n" + self.buffer
                self.transport.write(b"354 go ahead\r\n")
            elif verb == b"QUIT":
                self.transport.write(b"221 bye\r\n")
                self.transport.close()
                return
            else:
                self.transport.write(b"250 OK\r\n")


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--p451", type=float, default=0.25)
    parser.add_argument("--pdrop", type=float, default=0.15)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: Sink(rng, args.p451, args.pdrop), "127.0.0.1",
                                      args.port)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set_result, None)
    await stop
    server.close()
    print("accepted %d refused %d dropped %d" % (Counts.accepted, Counts.refused, Counts.dropped),
          flush=True)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
