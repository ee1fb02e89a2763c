"""A provider-like SMTP server for the end-to-end rig, on aiosmtpd.

  /usr/bin/python3 submission_server.py --listen ADDR --port N --dir DIR
      [--tls starttls|implicit|none|broken] [--cert PEM --key PEM]
      [--user NAME --password SECRET] [--require-starttls]
      [--reply VERB=REPLY ...]

--tls starttls offers STARTTLS; implicit speaks TLS from the first byte; none offers no TLS;
broken offers STARTTLS but every handshake fails. With --user, AUTH PLAIN and LOGIN are
offered (only over TLS, as providers do) and checked against the pair. --reply answers a verb
(MAIL, RCPT, DATA) with a fixed reply instead.

DIR receives NNNN.eml and NNNN.json per message (as smtp_saving_handler does, plus whether
the session was encrypted and who logged in) and events.jsonl: one line per connection,
STARTTLS, AUTH attempt, MAIL and RCPT, so a test can tell what reached the server and when.
"""

import argparse
import asyncio
import itertools
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def encrypted(server):
    transport = server.transport
    return transport is not None and transport.get_extra_info("ssl_object") is not None


class Recorder:
    def __init__(self, directory, replies):
        self.directory = directory
        self.replies = replies
        self.counter = itertools.count(1)
        os.makedirs(directory, exist_ok=True)

    def event(self, server, what, **facts):
        facts.update(event=what, tls=encrypted(server))
        with open(os.path.join(self.directory, "events.jsonl"), "a") as log:
            log.write(json.dumps(facts) + "\n")

    def _write_atomically(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.event(server, "EHLO", name=hostname)
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        self.event(server, "HELO", name=hostname)
        session.host_name = hostname
        return "250 %s" % server.hostname

    def handle_STARTTLS(self, server, session, envelope):
        self.event(server, "STARTTLS")
        return True

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.event(server, "MAIL", address=address, user=session.auth_data)
        if "MAIL" in self.replies:
            return self.replies["MAIL"]
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.event(server, "RCPT", address=address)
        if "RCPT" in self.replies:
            return self.replies["RCPT"]
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "DATA" in self.replies:
            return self.replies["DATA"]
        number = next(self.counter)
        self._write_atomically("%04d.eml" % number, envelope.original_content or envelope.content)
        facts = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "tls": encrypted(server),
            "user": session.auth_data,
        }
        self._write_atomically("%04d.json" % number, json.dumps(facts).encode())
        return "250 2.0.0 Message accepted for delivery"


class Authenticator:
    def __init__(self, recorder, user, password):
        self.recorder, self.user, self.password = recorder, user, password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode("utf-8", "replace") == self.user
              and auth_data.password.decode("utf-8", "replace") == self.password)
        self.recorder.event(server, "AUTH", mechanism=mechanism, ok=ok)
        return AuthResult(success=ok, handled=False, auth_data=self.user if ok else None)


def server_context(args, broken):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if broken:
        # No cipher any client of today offers: the handshake fails after STARTTLS's 220.
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.set_ciphers("aNULL:@SECLEVEL=0")
    return context


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls", choices=["starttls", "implicit", "none", "broken"],
                        default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--reply", action="append", default=[])
    args = parser.parse_args()

    replies = dict(item.split("=", 1) for item in args.reply)
    recorder = Recorder(args.dir, replies)
    context = None if args.tls == "none" else server_context(args, args.tls == "broken")
    options = dict(hostname="smtp.rig.test", ident="rig ESMTP")
    if args.tls in ("starttls", "broken"):
        options.update(tls_context=context, require_starttls=args.require_starttls)
    if args.user:
        # With TLS from the first byte aiosmtpd cannot tell that the session is encrypted.
        options.update(authenticator=Authenticator(recorder, args.user, args.password),
                       auth_require_tls=args.tls != "implicit")

    def protocol():
        server = SMTP(recorder, **options)
        original = server.connection_made

        def connection_made(transport):
            first = server.transport is None
            original(transport)
            if first:
                recorder.event(server, "CONNECT")

        server.connection_made = connection_made
        return server

    loop = asyncio.get_running_loop()
    listener = await loop.create_server(protocol, args.listen, args.port,
                                        ssl=context if args.tls == "implicit" else None)
    async with listener:
        await listener.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
