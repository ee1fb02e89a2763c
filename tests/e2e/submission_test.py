#!/usr/bin/python3
"""End to end: mail through a provider-like submission server (STARTTLS or TLS, AUTH,
certificates made here with openssl), TLS in direct delivery, and the advice that follows
each common failure.

Every scenario runs `tolvane --once` in a network namespace of its own (netrig.Rig) with
dnsmasq naming smtp.provider.test and the exchangers, and tests/e2e/submission_server.py
(aiosmtpd) as the servers. The servers record what reached them, so a scenario can tell that
nothing was sent before a refusal.

Usage: submission_test.py PATH_TO_TOLVANE [--only NAME[,NAME...]] [--list] [--keep]

Needs root, `ip netns` and openssl. Without them it prints SKIPPED and exits 77, unless
CI=true, where that is a failure. Prints "N passed, N failed" last.
"""

import argparse
import base64
import email
import email.policy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402
import netrig  # noqa: E402
from netrig import CheckFailed, check, host, mx  # noqa: E402

HERE = Path(__file__).resolve().parent
SENDER = "tolvane@sender.test"
RECIPIENT = "friend@far.test"
NICK = "Usuario"
PROVIDER = "smtp.provider.test"
PROVIDER_ADDR = "127.0.0.7"
USER = "usuario@provider.test"
PASSWORD = "pässwörd €1"
OPENSSL = shutil.which("openssl") or "/usr/bin/openssl"

# Distinctive words of each advice text (src/texts/InterfaceTexts.cpp).
ADVICE_STARTTLS = "elija securite=starttls"
ADVICE_NO_GREETING = "no saludó"
ADVICE_LOGIN = "contraseña de aplicación"
ADVICE_CERTIFICATE = "empreinte="
ADVICE_PORT_25 = "bloquea ese puerto"
ADVICE_DIRECT_REFUSED = "rechazó la entrega directa"


# =====================================================================================
# Certificates
# =====================================================================================

def openssl(*args, cwd):
    done = subprocess.run([OPENSSL, *args], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (" ".join(args), done.stderr))
    return done.stdout


class Certificates:
    """A CA of the rig's own, a server certificate for smtp.provider.test signed by it, and a
    second CA that signed nothing the servers use."""

    def __init__(self, directory):
        self.dir = Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        for name in ("ca", "other-ca"):
            openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                    "-subj", "/O=Rig/CN=Rig %s" % name, cwd=self.dir)
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + PROVIDER,
                cwd=self.dir)
        (self.dir / "san.ext").write_text("subjectAltName=DNS:%s\n" % PROVIDER)
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext",
                cwd=self.dir)
        text = openssl("x509", "-in", "server.pem", "-noout", "-fingerprint", "-sha256",
                       cwd=self.dir)
        self.fingerprint = text.strip().split("=", 1)[1]  # AB:CD:...
        self.ca = self.dir / "ca.pem"
        self.other_ca = self.dir / "other-ca.pem"
        self.cert = self.dir / "server.pem"
        self.key = self.dir / "server.key"


# =====================================================================================
# The rig's servers and the program
# =====================================================================================

class Server:
    def __init__(self, rig, certs, addr, port, tls="starttls", user=None, password=None,
                 require_starttls=False, replies=()):
        self.directory = rig.workdir / ("server-%s-%d" % (addr, port))
        self.directory.mkdir(parents=True, exist_ok=True)
        argv = [netrig.PYTHON, HERE / "submission_server.py", "--listen", addr, "--port", port,
                "--dir", self.directory, "--tls", tls, "--cert", certs.cert, "--key", certs.key]
        if user:
            argv += ["--user", user, "--password", password]
        if require_starttls:
            argv.append("--require-starttls")
        for reply in replies:
            argv += ["--reply", reply]
        self.process = rig.start("server %s:%d" % (addr, port), argv,
                                 log_name="server-%s-%d.log" % (addr, port))
        self.addr, self.port = addr, port
        wait_listening(rig, addr, port, self.process)

    def events(self):
        path = self.directory / "events.jsonl"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines()]

    def names(self):
        return [e["event"] for e in self.events()]

    def messages(self):
        out = []
        for facts_path in sorted(self.directory.glob("*.json")):
            out.append((json.loads(facts_path.read_text()),
                        facts_path.with_suffix(".eml").read_bytes()))
        return out

    def stop(self):
        self.process.stop()


def wait_listening(rig, addr, port, process, timeout=10.0):
    """The listening socket is looked for instead of connecting: a probe connection would
    count among the server's events (and fail a TLS handshake)."""
    deadline = time.monotonic() + timeout
    want = ":%04X" % port
    while time.monotonic() < deadline:
        if not process.alive():
            raise netrig.RigError("server exited early:\n" + process.log_tail())
        # The thread that joined the namespace sees its sockets; /proc/net is the process's.
        listening = rig.in_netns(lambda: Path("/proc/thread-self/net/tcp").read_text())
        if any(want in line.split()[1] and line.split()[3] == "0A"
               for line in listening.splitlines()[1:]):
            return
        time.sleep(0.05)
    raise netrig.RigError("server did not listen on %s:%d" % (addr, port))


class Scenario:
    def __init__(self, binary, rig, workdir, certs):
        self.binary, self.rig, self.workdir, self.certs = binary, rig, workdir, certs
        self.emule = emule_fixture.write_emule_dir(workdir / "emule", NICK,
                                                   emule_fixture.standard_downloads()[:1])
        self.config = workdir / "config.ini"

    def configure(self, mode=0o600, **keys):
        emule_fixture.write_config(self.config, SENDER, RECIPIENT, 1, self.emule.root)
        with open(self.config, "a", encoding="utf-8") as f:
            for key, value in keys.items():
                f.write("%s=%s\n" % (key, value))
        os.chmod(self.config, mode)

    def submission(self, **keys):
        values = dict(serveur=PROVIDER, utilisateur=USER, motdepasse=PASSWORD, ac=self.certs.ca)
        values.update(keys)
        self.configure(**{k: v for k, v in values.items() if v is not None})

    def once(self, minute_ms=None, timeout=60):
        env = dict(os.environ)
        if minute_ms:
            env["TOLVANE_MINUTE_MS"] = str(minute_ms)
        argv = [self.binary, "--once", "--verbose", "--config", self.config]
        rc, out, err, seconds = self.rig.run(argv, timeout, env=env)
        return Result(rc, err.decode("utf-8", "replace"), seconds)

    def dns(self, *records):
        self.rig.start_dns([host(PROVIDER, PROVIDER_ADDR), *records])

    def server(self, addr=PROVIDER_ADDR, port=587, **kw):
        return Server(self.rig, self.certs, addr, port, **kw)


class Result:
    def __init__(self, rc, stderr, seconds):
        self.rc, self.stderr, self.seconds = rc, stderr, seconds

    def describe(self):
        return "exit %s after %.1f s; stderr:\n%s" % (self.rc, self.seconds, self.stderr[-4000:])

    def expect_sent(self):
        check(self.rc == 0, "expected the mail to be sent; " + self.describe())

    def expect_failed(self, *words):
        check(self.rc == 1, "expected exit 1; " + self.describe())
        for word in words:
            check(word.lower() in self.stderr.lower(),
                  "stderr lacks %r; %s" % (word, self.describe()))


def expect_delivered(server, tls, user):
    deadline = time.monotonic() + 5
    while not server.messages() and time.monotonic() < deadline:
        time.sleep(0.05)
    messages = server.messages()
    check(len(messages) == 1, "%s:%d holds %d messages, expected 1"
          % (server.addr, server.port, len(messages)))
    facts, raw = messages[0]
    check(facts["mail_from"] == SENDER and facts["rcpt_tos"] == [RECIPIENT],
          "envelope %r" % facts)
    check(facts["tls"] is tls, "the session was %sencrypted" % ("" if facts["tls"] else "not "))
    check(facts["user"] == user, "logged in as %r, expected %r" % (facts["user"], user))
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    check(msg["From"].addresses[0].addr_spec == SENDER, "From: %r" % msg["From"])
    html_part = msg.get_body(preferencelist=("html",))
    check(html_part is not None and NICK in html_part.get_content(), "no report in the mail")


def expect_nothing_sent(server, before=("CONNECT", "EHLO", "HELO", "STARTTLS")):
    names = server.names()
    check(all(name in before for name in names),
          "the server saw %s (expected nothing beyond %s)" % (names, list(before)))
    check(server.messages() == [], "the server received a message")


# =====================================================================================
# Scenarios
# =====================================================================================

def scenario_starttls_587(s):
    """587 with STARTTLS and AUTH: delivered encrypted, logged in after STARTTLS; the password
    appears in no form in the --verbose output."""
    s.dns()
    server = s.server(tls="starttls", user=USER, password=PASSWORD)
    s.submission()
    result = s.once()
    result.expect_sent()
    expect_delivered(server, tls=True, user=USER)
    events = server.events()
    names = [e["event"] for e in events]
    check(names.index("STARTTLS") < names.index("AUTH") < names.index("MAIL"),
          "order of events %s" % names)
    check(all(e["tls"] for e in events if e["event"] in ("AUTH", "MAIL", "RCPT")),
          "AUTH or the envelope went in clear text: %s" % events)
    utf8 = PASSWORD.encode()
    forms = [PASSWORD, base64.b64encode(utf8).decode(),
             base64.b64encode(b"\0" + USER.encode() + b"\0" + utf8).decode(),
             base64.b64encode(USER.encode() + b"\0" + USER.encode() + b"\0" + utf8).decode()]
    for form in forms:
        check(form not in result.stderr, "the password shows in --verbose output as %r" % form)
    check("STARTTLS" in result.stderr and "AUTH" in result.stderr,
          "--verbose does not show the dialogue:\n" + result.stderr[-2000:])


def scenario_tls_465(s):
    """465 with TLS from the first byte: delivered encrypted and logged in."""
    s.dns()
    server = s.server(port=465, tls="implicit", user=USER, password=PASSWORD)
    s.submission(securite="tls")
    s.once().expect_sent()
    expect_delivered(server, tls=True, user=USER)


def scenario_certificate_pinned(s):
    """A certificate from another CA is refused before AUTH, with its fingerprint named; the
    same certificate pinned by `empreinte` is accepted."""
    s.dns()
    server = s.server(tls="starttls", user=USER, password=PASSWORD)
    s.submission(ac=s.certs.other_ca)
    result = s.once()
    result.expect_failed(ADVICE_CERTIFICATE, PROVIDER)
    check(s.certs.fingerprint.replace(":", "").lower()
          in result.stderr.replace(":", "").lower(),
          "the fingerprint %s is not named; %s" % (s.certs.fingerprint, result.describe()))
    expect_nothing_sent(server)
    s.submission(ac=s.certs.other_ca, empreinte=s.certs.fingerprint)
    s.once().expect_sent()
    expect_delivered(server, tls=True, user=USER)


def scenario_unusable_ca_file(s):
    """An `ac` file that holds no certificate, or one whose certificate does not decode, ends
    the run with exit 1 naming the key, before anything is sent."""
    s.dns()
    server = s.server(tls="starttls", user=USER, password=PASSWORD)
    body = open(s.certs.ca, encoding="ascii").read().split("\n")
    cases = [
        ("notes.pem", "not a certificate\n"),
        # The lines are there, the certificate inside them is not.
        ("broken.pem", "\n".join(body[:1] + ["QUJD" * 16] + body[-2:])),
    ]
    for name, text in cases:
        path = s.workdir / name
        path.write_text(text, encoding="ascii")
        s.submission(ac=path)
        try:
            result = s.once()
            result.expect_failed("PEM")
            check(re.search(r"\bac\b", result.stderr), "the key is not named; " + result.describe())
        except CheckFailed as failure:
            raise CheckFailed("%s: %s" % (name, failure))
    expect_nothing_sent(server, before=())


def scenario_no_starttls(s):
    """A server that offers no STARTTLS gets neither AUTH nor MAIL."""
    s.dns()
    server = s.server(tls="none", user=USER, password=PASSWORD)
    s.submission()
    s.once().expect_failed("STARTTLS")
    check("EHLO" in server.names(), "the server was never reached: %s" % server.names())
    expect_nothing_sent(server)


def scenario_wrong_password(s):
    """A refused login ends with the server's 535 and the advice; it is tried once only."""
    s.dns()
    server = s.server(tls="starttls", user=USER, password="another one")
    s.submission()
    s.once().expect_failed("535", ADVICE_LOGIN)
    auths = [e for e in server.events() if e["event"] == "AUTH"]
    check(len(auths) == 1, "AUTH tried %d times" % len(auths))
    check("MAIL" not in server.names(), "MAIL after a refused login")


def scenario_readable_config(s):
    """A config.ini that others can read is refused before any connection, naming the file
    and the chmod that mends it."""
    s.dns()
    server = s.server(tls="starttls", user=USER, password=PASSWORD)
    s.submission(mode=0o644)
    s.once().expect_failed("chmod 600 %s" % s.config)
    check(server.events() == [], "the server was contacted: %s" % server.names())


def scenario_direct_starttls(s):
    """Direct delivery to an exchanger that offers STARTTLS: encrypted, though its certificate
    is not one the system trusts."""
    s.dns(mx("far.test", "mx.far.test", 10), host("mx.far.test", "127.0.0.8"))
    exchanger = s.server(addr="127.0.0.8", port=25, tls="starttls")
    s.configure()
    s.once().expect_sent()
    expect_delivered(exchanger, tls=True, user=None)


def scenario_direct_broken_tls(s):
    """An exchanger whose TLS handshake fails gets the mail in clear text on a second
    connection."""
    s.dns(mx("far.test", "mx.far.test", 10), host("mx.far.test", "127.0.0.8"))
    exchanger = s.server(addr="127.0.0.8", port=25, tls="broken")
    s.configure()
    s.once().expect_sent()
    expect_delivered(exchanger, tls=False, user=None)
    check(exchanger.names().count("CONNECT") == 2, "connections: %s" % exchanger.names())


def scenario_advice(s):
    """A table of failing rigs and the advice each gives."""
    exchanger_dns = [mx("far.test", "mx.far.test", 10), host("mx.far.test", "127.0.0.8")]
    s.dns(*exchanger_dns)
    servers = {
        "starttls on 587": s.server(port=587, tls="starttls", user=USER, password=PASSWORD),
        "tls on 465": s.server(port=465, tls="implicit", user=USER, password=PASSWORD),
        "starttls required": s.server(port=2525, tls="starttls", require_starttls=True,
                                      replies=()),
        "5.7.26": s.server(addr="127.0.0.8", port=25, tls="none",
                           replies=["RCPT=550 5.7.26 Unauthenticated email is not accepted"]),
    }
    fingerprint = s.certs.fingerprint.replace(":", "").lower()
    cases = [
        # Told by what the server did: a greeting in clear text, or no greeting at all.
        ("tls on port 587", dict(securite="tls", port=587), None, [ADVICE_STARTTLS]),
        ("starttls on port 465", dict(securite="starttls", port=465), 400,
         [ADVICE_NO_GREETING, "465"]),
        ("aucune where STARTTLS is required",
         dict(securite="aucune", port=2525, utilisateur=None, motdepasse=None), None,
         ["530", ADVICE_STARTTLS]),
        ("wrong password", dict(motdepasse="not it"), None, ["535", ADVICE_LOGIN]),
        ("untrusted certificate", dict(ac=None), None, [ADVICE_CERTIFICATE]),
    ]
    for label, keys, minute_ms, words in cases:
        s.submission(**keys)
        result = s.once(minute_ms=minute_ms)
        try:
            result.expect_failed(*words)
            if label == "untrusted certificate":
                check(fingerprint in result.stderr.replace(":", "").lower(),
                      "the fingerprint is not named")
        except CheckFailed as failure:
            raise CheckFailed("%s: %s" % (label, failure))
    # Direct delivery: a policy refusal from the exchanger, then nobody on port 25.
    s.configure()
    result = s.once()
    result.expect_failed("5.7.26", ADVICE_DIRECT_REFUSED)
    servers["5.7.26"].stop()
    result = s.once()
    result.expect_failed(ADVICE_PORT_25)


SCENARIOS = {
    "starttls_587": scenario_starttls_587,
    "tls_465": scenario_tls_465,
    "certificate_pinned": scenario_certificate_pinned,
    "unusable_ca_file": scenario_unusable_ca_file,
    "no_starttls": scenario_no_starttls,
    "wrong_password": scenario_wrong_password,
    "readable_config": scenario_readable_config,
    "direct_starttls": scenario_direct_starttls,
    "direct_broken_tls": scenario_direct_broken_tls,
    "advice": scenario_advice,
}


# =====================================================================================
# Runner
# =====================================================================================

def run_scenario(name, fn, binary, root, certs):
    return netrig.run_scenario(
        name, root, lambda rig, workdir: fn(Scenario(binary, rig, workdir, certs)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tolvane")
    parser.add_argument("--only", help="comma-separated scenario names")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if args.list:
        for name, fn in SCENARIOS.items():
            print("%-20s %s" % (name, fn.__doc__.splitlines()[0]))
        return 0
    names = args.only.split(",") if args.only else list(SCENARIOS)
    unknown = [n for n in names if n not in SCENARIOS]
    if unknown:
        parser.error("unknown scenario(s): %s" % ", ".join(unknown))
    binary = str(Path(args.tolvane).resolve())
    if not os.access(binary, os.X_OK):
        print("FAIL: %s is not an executable" % binary)
        return 1

    unavailable = netrig.rig_unavailable("submission test", (netrig.DNSMASQ, netrig.PYTHON, OPENSSL))
    if unavailable is not None:
        return unavailable
    root = Path(tempfile.mkdtemp(prefix="tolvane-e2e-submission-"))
    certs = Certificates(root / "certs")
    return netrig.run_scenarios(
        names, lambda name: run_scenario(name, SCENARIOS[name], binary, root, certs), root,
        args.keep)

if __name__ == "__main__":
    sys.exit(main())
