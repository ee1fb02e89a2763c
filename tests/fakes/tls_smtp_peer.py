"""A submission server for the tests: aiosmtpd with STARTTLS or implicit TLS and AUTH PLAIN/LOGIN.

    tls_smtp_peer.py DIR PORT MODE [--cert PEM --key PEM] [--user U --password P] [--exclude PLAIN,LOGIN]

MODE is "starttls" (STARTTLS offered and required before MAIL), "implicit" (TLS from the first
byte) or "plain" (no TLS at all). Every message is saved as DIR/msgN.eml with DIR/msgN.envelope;
each AUTH and MAIL the server receives is appended to DIR/commands.log, so a test can prove what
never reached it. Runs until SIGTERM.
"""
import argparse
import asyncio
import pathlib
import signal
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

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
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"


class Authenticator:
    def __init__(self, handler, user, password):
        self.handler = handler
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        self.handler.record(f"AUTH {mechanism} {auth_data.login.decode('utf-8', 'replace')}")
        ok = auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok, handled=False)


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
    args = parser.parse_args()

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    handler = LoggingHandler(pathlib.Path(args.directory))
    implicit = args.mode == "implicit"

    def factory():
        server = PeerSMTP(
            handler,
            hostname="peer.test",
            tls_context=context if args.mode == "starttls" else None,
            require_starttls=args.mode == "starttls",
            authenticator=Authenticator(handler, args.user, args.password) if args.user else None,
            auth_require_tls=not implicit,
            auth_exclude_mechanism=[m for m in args.exclude.split(",") if m],
        )
        server.implicit_tls = implicit
        return server

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", args.port, ssl=context if implicit else None))
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
