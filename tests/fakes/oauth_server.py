"""An OAuth 2 authorization server for the tests, over TLS with the tests' own CA.

    oauth_server.py --port N --cert PEM --key PEM --client ID --dir DIR
        [--lifetime SECONDS] [--device pending,slow_down,ok] [--seed-refresh TOKEN ...]

Endpoints: GET /authorize (the browser's: checks client_id, a loopback redirect_uri, the state
and an S256 code challenge, then redirects with a code bound to them), POST /devicecode
(RFC 8628: a device code with interval 1), POST /token for authorization_code (checks the
redirect and the PKCE verifier), refresh_token (rotation: each use gives a new refresh token
and the old one no longer works) and the device code (answered in the order --device gives:
authorization_pending, slow_down, expired_token, access_denied, then ok).

DIR/tokens holds the one access token now valid (the SMTP peer reads it); DIR/secrets every
token and code handed out; DIR/events.jsonl
one line per request (endpoint, grant, answer) naming no secret. A file DIR/revoke makes every
refresh token invalid_grant, as a revoked consent does. --seed-refresh starts the server with
refresh tokens it accepts, as if signed in before. With --port 0 the system picks the port; the
first line of stdout is the port, once the server listens. Runs until SIGTERM.
"""
import argparse
import base64
import hashlib
import json
import pathlib
import secrets
import signal
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, args):
        self.args = args
        self.dir = pathlib.Path(args.dir)
        self.lock = threading.Lock()
        self.codes = {}          # code -> (challenge, redirect_uri)
        self.refresh = set(args.seed_refresh)  # refresh tokens that still work
        self.device = list(filter(None, args.device.split(",")))
        self.device_codes = set()
        self.counter = 0

    def event(self, **facts):
        with (self.dir / "events.jsonl").open("a") as log:
            log.write(json.dumps(facts) + "\n")

    def remember(self, *issued):
        """Every secret handed out, for the tests that look for them where they must not be."""
        with (self.dir / "secrets").open("a") as out:
            out.write("".join(value + "\n" for value in issued))

    def issue(self, with_id_token=False):
        self.counter += 1
        access = "at%d-%s" % (self.counter, secrets.token_urlsafe(24))
        refresh = "rt%d-%s" % (self.counter, secrets.token_urlsafe(24))
        self.refresh.add(refresh)
        (self.dir / "tokens").write_text(access + "\n")
        self.remember(access, refresh)
        answer = {"access_token": access, "token_type": "Bearer", "expires_in": self.args.lifetime,
                  "refresh_token": refresh, "scope": "https://mail.test/"}
        if with_id_token:
            claims = base64.urlsafe_b64encode(json.dumps(
                {"email": "moi@example.org"}).encode()).decode().rstrip("=")
            answer["id_token"] = "e30." + claims + ".sig"
        return answer


class Handler(BaseHTTPRequestHandler):
    state = None

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def refuse(self, error, event):
        self.state.event(answer=error, **event)
        self.answer(400, {"error": error, "error_description": "refused by the test server"})

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        event = {"endpoint": url.path}
        redirect = query.get("redirect_uri", "")
        target = urllib.parse.urlsplit(redirect)
        if (url.path != "/authorize" or query.get("client_id") != self.state.args.client
                or target.scheme != "http" or target.hostname not in ("127.0.0.1", "localhost")
                or query.get("code_challenge_method") != "S256" or not query.get("code_challenge")
                or not query.get("state") or query.get("response_type") != "code"):
            self.state.event(answer="bad request", **event)
            self.send_response(400)
            self.end_headers()
            return
        code = secrets.token_urlsafe(16)
        with self.state.lock:
            self.state.codes[code] = (query["code_challenge"], redirect)
            self.state.remember(code)
        self.state.event(answer="redirect", **event)
        self.send_response(302)
        self.send_header("Location", redirect + "?" + urllib.parse.urlencode(
            {"code": code, "state": query["state"]}))
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        path = urllib.parse.urlsplit(self.path).path
        event = {"endpoint": path, "grant": form.get("grant_type", "")}
        if form.get("client_id") != self.state.args.client:
            return self.refuse("invalid_client", event)
        with self.state.lock:
            if path == "/devicecode":
                device_code = secrets.token_urlsafe(16)
                self.state.device_codes.add(device_code)
                self.state.remember(device_code)
                self.state.event(answer="ok", **event)
                return self.answer(200, {"device_code": device_code, "user_code": "WDJB-MJHT",
                                         "verification_uri": "https://127.0.0.1/device",
                                         "expires_in": 60, "interval": 1})
            if path != "/token":
                return self.refuse("invalid_request", event)
            grant = form.get("grant_type")
            if grant == "authorization_code":
                bound = self.state.codes.pop(form.get("code", ""), None)
                verifier = form.get("code_verifier", "")
                self.state.remember(verifier)
                digest = base64.urlsafe_b64encode(
                    hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")
                if bound is None or bound[1] != form.get("redirect_uri") or bound[0] != digest:
                    return self.refuse("invalid_grant", event)
                self.state.event(answer="ok", **event)
                return self.answer(200, self.state.issue(with_id_token=True))
            if grant == "refresh_token":
                token = form.get("refresh_token", "")
                if (self.state.dir / "revoke").exists() or token not in self.state.refresh:
                    return self.refuse("invalid_grant", event)
                self.state.refresh.discard(token)  # rotation: the old one is spent
                self.state.event(answer="ok", **event)
                return self.answer(200, self.state.issue())
            if grant == "urn:ietf:params:oauth:grant-type:device_code":
                if form.get("device_code") not in self.state.device_codes:
                    return self.refuse("invalid_grant", event)
                step = self.state.device.pop(0) if self.state.device else "ok"
                if step != "ok":
                    return self.refuse(step, event)
                self.state.event(answer="ok", **event)
                return self.answer(200, self.state.issue())
            return self.refuse("unsupported_grant_type", event)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=int, default=3600)
    parser.add_argument("--device", default="")
    parser.add_argument("--seed-refresh", action="append", default=[])
    args = parser.parse_args()
    Handler.state = State(args)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print(server.server_port, flush=True)  # once it listens; --port 0 lets the system pick
    server.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()
