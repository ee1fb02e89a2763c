#!/usr/bin/python3
"""A fast SMTP sink for benchmarks: answers the dialogue at once and throws the data away.

  smtp_sink.py [--listen ADDR] [--port N] [--save-first FILE]

Port 0 (the default) lets the system choose; the chosen port is printed as the first line
on stdout ("PORT n"). With --save-first the first message's content (dot-stuffing removed)
is written to FILE, so the same bytes can be sent by another client. On SIGTERM it prints
"messages N bytes M" on stdout and exits 0.

Not a real server: no checks beyond the end-of-data marker; it exists to make the sender's
cost visible.
"""

import argparse
import asyncio
import signal
import sys

EOD = b"\r\n.\r\n"


class Stats:
    messages = 0
    data_bytes = 0


class SinkProtocol(asyncio.Protocol):
    def __init__(self, save_first):
        self.save_first = save_first
        self.in_data = False
        self.pending = b""  # command bytes not yet ended by CRLF
        self.tail = b""  # last bytes of data, to find a marker split across reads
        self.saving = None

    def connection_made(self, transport):
        self.transport = transport
        transport.write(b"220 sink.bench ESMTP ready\r\n")

    def data_received(self, chunk):
        while chunk:
            if self.in_data:
                chunk = self._take_data(chunk)
            else:
                chunk = self._take_commands(chunk)

    def _take_data(self, chunk):
        window = self.tail + chunk
        end = window.find(EOD)
        if end < 0:
            Stats.data_bytes += len(chunk)
            self._save(chunk)
            self.tail = window[-4:]
            return b""
        consumed = end + len(EOD) - len(self.tail)  # bytes of this chunk up to the marker's end
        Stats.data_bytes += max(0, end + 2 - len(self.tail))
        self._save(chunk[:consumed])
        self._finish_message()
        self.in_data = False
        self.transport.write(b"250 2.0.0 Sunk\r\n")
        return chunk[consumed:]

    def _save(self, piece):
        if self.saving is not None:
            self.saving.append(piece)

    def _finish_message(self):
        Stats.messages += 1
        if self.saving is not None:
            data = b"\r\n" + b"".join(self.saving)  # the CRLF that precedes DATA's content
            content = data[2:data.find(EOD) + 2]
            content = content.replace(b"\r\n..", b"\r\n.")
            if content.startswith(b".."):
                content = content[1:]
            with open(self.save_first, "wb") as f:
                f.write(content)
            self.saving = None

    def _take_commands(self, chunk):
        self.pending += chunk
        while not self.in_data:
            line_end = self.pending.find(b"\r\n")
            if line_end < 0:
                return b""
            line = self.pending[:line_end]
            self.pending = self.pending[line_end + 2:]
            self._command(line)
        rest, self.pending = self.pending, b""
        return rest

    def _command(self, line):
        verb = line[:4].upper()
        if verb == b"EHLO":
            self.transport.write(b"250-sink.bench\r\n250-8BITMIME\r\n250-PIPELINING\r\n250 SIZE\r\n")
        elif verb == b"DATA":
            self.in_data = True
            self.tail = b"\r\n"  # the end marker may follow at once
            if self.save_first and SinkProtocol.saved_once is False:
                SinkProtocol.saved_once = True
                self.saving = []
            self.transport.write(b"354 Go ahead\r\n")
        elif verb == b"QUIT":
            self.transport.write(b"221 2.0.0 Bye\r\n")
            self.transport.close()
        else:  # HELO, MAIL, RCPT, RSET, NOOP, ...
            self.transport.write(b"250 2.0.0 OK\r\n")

    saved_once = False


async def main():
    parser = argparse.ArgumentParser(description="fast SMTP sink for benchmarks")
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--save-first")
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SinkProtocol(args.save_first), args.listen, args.port)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set_result, None)
    await stop
    server.close()
    print("messages %d bytes %d" % (Stats.messages, Stats.data_bytes), flush=True)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
