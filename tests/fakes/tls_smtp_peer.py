"""A submission server for the tests: aiosmtpd with STARTTLS or implicit TLS and AUTH PLAIN/LOGIN.

    tls_smtp_peer.py DIR PORT MODE [--cert PEM --key PEM] [--user U --password P] [--exclude PLAIN,LOGIN]
        [--auth-reply REPLY] [--tokens FILE]

MODE is "starttls" (STARTTLS offered and required before MAIL), "implicit" (TLS from the first
byte) or "plain" (no TLS at all). Every message is saved as DIR/msgN.eml with DIR/msgN.envelope;
each AUTH and MAIL the server receives is appended to DIR/commands.log, so a test can prove what
never reached it. --auth-reply answers every refused PLAIN or LOGIN with REPLY (a provider's
own words). --tokens offers XOAUTH2 and OAUTHBEARER too, accepting for --user only an access
token listed in FILE (one a line, read at each AUTH, so that whoever issues tokens may change
it); a refused token gets the 334 status challenge of RFC 7628 and then 535, and the client's
answer to the challenge is logged. The parameters of each MAIL (SIZE=n) go to
DIR/mail_options.log; with --size-limit N the server offers SIZE N and refuses larger data.
PORT 0 lets the system pick a free port; the first line of stdout is the port, once the server
listens. Runs until SIGTERM.
"""
import argparse
import asyncio
import base64
import binascii
import json
import pathlib
import signal
import ssl
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

from smtp_save_handler import SaveHandler


class LoggingHandler(SaveHandler):
    def __init__(self, directory):
        super().__init__(directory)
        self.log = self.directory / "commands.log"

    def record(self, line):
        with self.log.open("a", encoding="utf-8") as log:
            log.write(line + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.record(f"MAIL {address} tls={session.ssl is not None or server.implicit_tls}")
        with (self.directory / "mail_options.log").open("a", encoding="utf-8") as log:
            log.write(" ".join(mail_options) + "\n")
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"


class BearerHandler(LoggingHandler):
    """XOAUTH2 and OAUTHBEARER as providers speak them."""

    def __init__(self, directory, user, tokens):
        super().__init__(directory)
        self.user = user
        self.tokens = pathlib.Path(tokens)

    def current_tokens(self):
        try:
            return set(self.tokens.read_text().split())
        except FileNotFoundError:
            return set()

    async def initial(self, server, args):
        blob = args[1] if len(args) > 1 else None
        if blob is None:
            decoded = await server.challenge_auth("")
            return None if decoded is MISSING else decoded.decode("utf-8", "replace")
        try:
            return base64.b64decode(blob, validate=True).decode("utf-8", "replace")
        except binascii.Error:
            return None

    async def judge(self, server, mechanism, user, auth, extra=""):
        token = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        ok = user == self.user and token in self.current_tokens()
        self.record(f"AUTH {mechanism} {user} token={'current' if ok else 'refused'}{extra}")
        if ok:
            return AuthResult(success=True, auth_data=user)
        status = json.dumps({"status": "401", "schemes": "bearer", "scope": "https://mail.test/"})
        answer = await server.challenge_auth(status)
        if answer is MISSING:
            return AuthResult(success=False, handled=True)
        self.record(f"AUTH-ANSWER {answer!r}")
        return AuthResult(success=False, handled=False,
                          message="535 5.7.8 Username and Password not accepted")

    async def auth_XOAUTH2(self, server, args):
        text = await self.initial(server, args)
        if text is None:
            return AuthResult(success=False, handled=False)
        fields = dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)
        return await self.judge(server, "XOAUTH2", fields.get("user", ""), fields.get("auth", ""))

    async def auth_OAUTHBEARER(self, server, args):
        text = await self.initial(server, args)
        if text is None or "\x01" not in text:
            return AuthResult(success=False, handled=False)
        header, *pairs = text.split("\x01")
        user = next((part[2:] for part in header.split(",") if part.startswith("a=")), "")
        user = user.replace("=2C", ",").replace("=3D", "=")
        fields = dict(part.split("=", 1) for part in pairs if "=" in part)
        extra = f" host={fields.get('host', '')} port={fields.get('port', '')}"
        return await self.judge(server, "OAUTHBEARER", user, fields.get("auth", ""), extra)


class Authenticator:
    def __init__(self, handler, user, password, refusal):
        self.handler = handler
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")
        self.refusal = refusal

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        self.handler.record(f"AUTH {mechanism} {auth_data.login.decode('utf-8', 'replace')}")
        ok = auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok, handled=False, message=None if ok else self.refusal)


class PeerSMTP(SMTP):
    implicit_tls = False


def main():
    warnings.simplefilter("ignore", DeprecationWarning)
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("port", type=int)
    parser.add_argument("mode", choices=["starttls", "implicit", "plain"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--exclude", default="", help="mechanisms not offered: PLAIN,LOGIN")
    parser.add_argument("--auth-reply")
    parser.add_argument("--tokens")
    parser.add_argument("--size-limit", type=int, default=33554432)
    args = parser.parse_args()

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    directory = pathlib.Path(args.directory)
    handler = (BearerHandler(directory, args.user, args.tokens) if args.tokens
               else LoggingHandler(directory))
    implicit = args.mode == "implicit"

    def factory():
        server = PeerSMTP(
            handler,
            hostname="peer.test",
            tls_context=context if args.mode == "starttls" else None,
            require_starttls=args.mode == "starttls",
            authenticator=(Authenticator(handler, args.user, args.password, args.auth_reply)
                           if args.user else None),
            auth_require_tls=not implicit,
            auth_exclude_mechanism=[m for m in args.exclude.split(",") if m],
            data_size_limit=args.size_limit,
        )
        server.implicit_tls = implicit
        return server

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", args.port, ssl=context if implicit else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
