#!/usr/bin/python3
"""A fast SMTP sink for benchmarks: answers the dialogue at once and throws the data away.

  smtp_sink.py [--listen ADDR] [--port N] [--save-first FILE] [--tls-cert PEM --tls-key PEM]

Port 0 (the default) lets the system choose; the chosen port is printed as the first line
on stdout ("PORT n"). With --save-first the first message's content (dot-stuffing removed)
is written to FILE, so the same bytes can be sent by another client. On SIGTERM it prints
"messages N bytes M" on stdout and exits 0.

With --tls-cert and --tls-key it offers STARTTLS and, once encrypted, AUTH PLAIN and LOGIN
(any login is accepted), as a provider's submission port does; without them it offers
neither, so a client that would use TLS where offered stays in clear text.

Not a real server: no checks beyond the end-of-data marker; it exists to make the sender's
cost visible.
"""

import argparse
import asyncio
import signal
import ssl
import sys

EOD = b"\r\n.\r\n"


class Stats:
    messages = 0
    data_bytes = 0


class SinkProtocol(asyncio.Protocol):
    def __init__(self, save_first, tls_context=None):
        self.save_first = save_first
        self.tls_context = tls_context
        self.encrypted = False
        self.login_lines = 0  # AUTH LOGIN: the lines still to come
        self.in_data = False
        self.pending = b""  # command bytes not yet ended by CRLF
        self.tail = b""  # last bytes of data, to find a marker split across reads
        self.saving = None
        # Bytes that arrive through TLS before start_tls has handed over the new transport:
        # answering them on the old one would send clear text into the TLS stream.
        self.handshaking = False
        self.held = b""

    def connection_made(self, transport):
        self.transport = transport
        transport.write(b"220 sink.bench ESMTP ready\r\n")

    def data_received(self, chunk):
        if self.handshaking:
            self.held += chunk
            return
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
        while not self.in_data and not self.handshaking:
            line_end = self.pending.find(b"\r\n")
            if line_end < 0:
                return b""
            line = self.pending[:line_end]
            self.pending = self.pending[line_end + 2:]
            self._command(line)
        rest, self.pending = self.pending, b""
        return b"" if self.handshaking else rest  # clear text after STARTTLS is dropped

    def _command(self, line):
        verb = line[:4].upper()
        if self.login_lines:
            self.login_lines -= 1
            self.transport.write(b"334 UGFzc3dvcmQ6\r\n" if self.login_lines else
                                 b"235 2.7.0 Authentication successful\r\n")
        elif verb == b"EHLO":
            offer = b""
            if self.tls_context and not self.encrypted:
                offer = b"250-STARTTLS\r\n"
            elif self.encrypted:
                offer = b"250-AUTH PLAIN LOGIN\r\n"
            self.transport.write(b"250-sink.bench\r\n250-8BITMIME\r\n250-PIPELINING\r\n" + offer +
                                 b"250 SIZE\r\n")
        elif line.upper() == b"STARTTLS" and self.tls_context and not self.encrypted:
            self.transport.pause_reading()  # the handshake's bytes are for the TLS layer
            self.handshaking = True
            self.transport.write(b"220 2.0.0 Ready to start TLS\r\n")
            asyncio.ensure_future(self._start_tls())
        elif verb == b"AUTH":
            words = line.split()
            if len(words) >= 2 and words[1].upper() == b"LOGIN":
                self.login_lines = 1 if len(words) == 3 else 2
                self.transport.write(b"334 UGFzc3dvcmQ6\r\n" if len(words) == 3 else
                                     b"334 VXNlcm5hbWU6\r\n")
            elif len(words) == 2:  # PLAIN with the answer on the next line
                self.login_lines = 1
                self.transport.write(b"334 \r\n")
            else:
                self.transport.write(b"235 2.7.0 Authentication successful\r\n")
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

    async def _start_tls(self):
        loop = asyncio.get_running_loop()
        self.transport = await loop.start_tls(self.transport, self, self.tls_context,
                                              server_side=True)
        self.encrypted = True
        self.pending = b""
        self.handshaking = False
        held, self.held = self.held, b""
        if held:
            self.data_received(held)


async def main():
    parser = argparse.ArgumentParser(description="fast SMTP sink for benchmarks")
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--save-first")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    context = None
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SinkProtocol(args.save_first, context), args.listen,
                                      args.port)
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
