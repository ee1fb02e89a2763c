#!/usr/bin/python3
"""End to end: the whole program mails its report through real DNS and SMTP servers.

Each scenario runs in a network namespace of its own (made by netrig.Rig): dnsmasq on
127.0.0.1:53 named by the namespace's resolv.conf, aiosmtpd servers on port 25 of loopback
addresses, and a fixture eMule directory. The program is run inside the namespace with
`tolvane --once` (or `--headless`), and every delivered message is checked: envelope,
headers, MIME structure, quoted-printable line lengths and the HTML part against what
`tolvane --report` prints for the same directory.

Usage:
  mail_delivery_test.py PATH_TO_TOLVANE [--window-build PATH] [--only NAME[,NAME...]] [--list]
                        [--keep] [--verbose]
      PATH_TO_TOLVANE is normally tolvane-nox; the window build (--window-build, default
      $TOLVANE_WINDOW_BUILD) runs one scenario more, so both builds stay honest.
  mail_delivery_test.py --client swaks [--only ...]
      checks the rig itself with swaks as the mail client and a stand-in report
      (no tolvane needed); scenarios that need the program's own behaviour
      (fallback to the next exchanger, null MX, bounded DNS wait) may fail there.

Needs root and `ip netns`. Without them it prints SKIPPED and exits 77 (ctest's "skipped"),
unless CI=true, where that is a failure. Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import argparse
import email
import email.charset
import email.policy
import email.utils
import html
import os
import re
import shutil
import signal
import sys
import tempfile
import time
from datetime import datetime, timezone
from email.header import Header
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402
import netrig  # noqa: E402
from netrig import CheckFailed, check, host, mx  # noqa: E402

SENDER = "tolvane@sender.test"
NICK = "Usuario Ñandú"
SUBJECT = "Su estadística"
MAX_QP_LINE = 76
MAX_WIRE_LINE = 998
DNS_SILENT_BOUND_S = 30.0
SMTP_COMPAT32 = email.policy.compat32.clone(linesep="\r\n")  # takes Header objects


# =====================================================================================
# Clients: the program under test, and swaks standing in for it to check the rig itself
# =====================================================================================

class RunResult:
    def __init__(self, rc, stdout, stderr, seconds):
        self.rc, self.stdout, self.stderr, self.seconds = rc, stdout, stderr, seconds
        self.reason = stderr.decode("utf-8", "replace")

    def describe(self):
        return "exit %s after %.1f s; stderr:\n%s" % (self.rc, self.seconds, self.reason[-3000:])


class TolvaneClient:
    name = "tolvane"

    def __init__(self, binary, verbose=False):
        self.binary = str(Path(binary).resolve())
        self.verbose = verbose

    @staticmethod
    def state_env(rig, name="state"):
        """The program's history of reports lives in $XDG_STATE_HOME: one per scenario, so
        that no run sees another's (nor the user's)."""
        return dict(os.environ, XDG_STATE_HOME=str(rig.workdir / name))

    def once(self, rig, config_path, timeout=45, extra=()):
        argv = [self.binary, "--once", "--config", config_path, *extra]
        if self.verbose:
            argv.append("--verbose")
        return RunResult(*rig.run(argv, timeout, env=self.state_env(rig)))

    def report(self, rig, config_path, emule_dir):
        """The report as a first report shows it (a history of its own, always empty), so
        that it equals the mail of a scenario's first cycle."""
        before = snapshot(emule_dir, config_path)
        rc, out, err, _ = rig.run([self.binary, "--report", "--emule-dir", emule_dir,
                                   "--config", config_path], 60,
                                  env=self.state_env(rig, "report-state"))
        check(rc == 0, "tolvane --report failed (exit %s): %s" % (rc, err.decode("utf-8", "replace")))
        check(snapshot(emule_dir, config_path) == before,
              "tolvane --report changed files on disk (it must write nothing)")
        return out.decode("utf-8")

    def headless(self, rig, config_path, minute_ms):
        env = dict(self.state_env(rig), TOLVANE_MINUTE_MS=str(minute_ms))
        argv = [self.binary, "--headless", "--config", config_path]
        if self.verbose:
            argv.append("--verbose")
        return rig.start("tolvane --headless", argv, env=env, log_name="headless.log")


class SwaksClient:
    """Rig self-check only: swaks does its own MX lookup and sends a message shaped like the
    program's, whose HTML is a stand-in report built here."""
    name = "swaks"

    def __init__(self):
        self.swaks = shutil.which("swaks") or "/usr/bin/swaks"
        self.message_dir = Path(tempfile.mkdtemp(prefix="tolvane-e2e-swaks-"))

    @staticmethod
    def _settings(config_path):
        values = {}
        for line in Path(config_path).read_text(encoding="utf-8").splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
        return values

    def _swaks_argv(self, config_path):
        settings = self._settings(config_path)
        emule_dir = Path(settings["emule"])
        message = reference_message(settings["expediteur"], settings["destinataire"],
                                    stand_in_report(emule_dir))
        path = self.message_dir / "message.eml"
        path.write_bytes(message)
        return [self.swaks, "--to", settings["destinataire"], "--from", settings["expediteur"],
                "--helo", "swaks.test", "--timeout", "20", "--data", "@%s" % path]

    def once(self, rig, config_path, timeout=45, extra=()):
        rc, out, err, seconds = rig.run(self._swaks_argv(config_path), timeout)
        # swaks puts the dialogue on stdout and uses many exit codes; map them to the program's
        return RunResult(rc if rc in (0, None) else 1, b"", out + err, seconds)

    def report(self, rig, config_path, emule_dir):
        return stand_in_report(Path(emule_dir))

    def headless(self, rig, config_path, minute_ms):
        period_s = int(self._settings(config_path)["periode"]) * minute_ms / 1000.0
        argv = " ".join("'%s'" % a for a in self._swaks_argv(config_path))
        loop = ("trap 'exit 0' TERM; while :; do sleep %.3f & wait $!; %s >/dev/null 2>&1; done"
                % (period_s, argv))
        return rig.start("swaks loop", ["/bin/sh", "-c", loop], log_name="headless.log")


def snapshot(emule_dir, config_path):
    files = [p for p in Path(emule_dir).rglob("*") if p.is_file()] + [Path(config_path)]
    return sorted((str(p), p.stat().st_size, p.stat().st_mtime_ns) for p in files if p.exists())


def stand_in_report(emule_dir):
    """HTML lines with the traits of the real report (Latin-1 letters, character references,
    long lines, markup characters), for checking the rig without the program."""
    lines = ['<HTML><BODY bgcolor="#EED5FD">', "Hola <strong>%s</strong><br>" % NICK]
    for index, path in enumerate(sorted((emule_dir / "Temp").glob("*.part.met"))):
        d = emule_fixture.standard_downloads()[index]
        name = html.escape(d.name).encode("latin-1", "xmlcharrefreplace").decode("latin-1")
        lines.append('<tr bgcolor="#FFFFFF"><td><div align="center"><a href="ed2k://|file|%s|%d|%s|/">'
                     "%s</a><br></td></tr>" % (name, d.size, d.hash_text, name))
    lines += [".a line that starts with a dot", "ends with a space ", "</table><br></BODY></HTML>"]
    return "\n".join(lines) + "\n"


def ed2k_links(html_text):
    return re.findall(r'href="(ed2k://[^"]*)"', html_text)


def reference_message(sender, recipient, html_text, plain_text=None):
    """A message built the way the program should build it (used for the rig self-check and
    for the checker's own test)."""
    if plain_text is None:
        plain_text = "Hola %s\n\n%s\n" % (NICK, "\n".join(ed2k_links(html_text)))
    utf8_qp = email.charset.Charset("utf-8")
    utf8_qp.body_encoding = email.charset.QP
    message = MIMEMultipart("alternative")
    message.attach(MIMEText(plain_text, "plain", utf8_qp))
    message.attach(MIMEText(html_text, "html", "iso-8859-1"))
    message["From"] = email.utils.formataddr(("Tolvane", sender))
    message["To"] = recipient
    message["Subject"] = Header(SUBJECT, "iso-8859-1")
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Message-ID"] = email.utils.make_msgid(domain="sender.test")
    message["X-Mailer"] = "Tolvane 0.5.2"
    message.preamble = "This is a multipart MIME formatted message."
    return message.as_bytes(policy=SMTP_COMPAT32)


# =====================================================================================
# Checks of a delivered message (what the program must produce)
# =====================================================================================

def check_envelope(facts, sender, recipient):
    check(facts["mail_from"] == sender,
          "envelope sender %r, expected %r" % (facts["mail_from"], sender))
    check(facts["rcpt_tos"] == [recipient],
          "envelope recipients %r, expected [%r]" % (facts["rcpt_tos"], recipient))


def check_wire_form(raw):
    check(b"\n" not in raw.replace(b"\r\n", b""), "a bare LF or CR inside the message")
    for number, line in enumerate(raw.split(b"\r\n"), start=1):
        check(len(line) <= MAX_WIRE_LINE, "line %d is %d octets (limit %d)"
              % (number, len(line), MAX_WIRE_LINE))
    header_block = raw.split(b"\r\n\r\n", 1)[0]
    check(all(b < 0x80 for b in header_block),
          "8-bit bytes in the header block (they must be encoded words)")
    # The parsed header rewrites the zone, so the raw line is checked.
    check(re.search(rb"^Date: [^\r]* [+-][0-9]{4}\r?$", header_block, re.M) is not None,
          "the Date header has no numeric zone")


def check_headers(msg, sender, recipient):
    from_addrs = msg["From"].addresses if msg["From"] else ()
    check(len(from_addrs) == 1 and from_addrs[0].addr_spec == sender,
          "From: %r, expected %r" % (msg["From"], sender))
    check(from_addrs[0].display_name != "", "From %r has no display name" % str(msg["From"]))
    to_addrs = msg["To"].addresses if msg["To"] else ()
    check(len(to_addrs) == 1 and to_addrs[0].addr_spec == recipient,
          "To: %r, expected %r" % (msg["To"], recipient))
    # The program's own subject carries a summary ("Su estadística: 3 de 5 descargando, 52 %").
    check(str(msg["Subject"]) == SUBJECT or
          re.fullmatch(re.escape(SUBJECT) + r": .*\d+ %|" + re.escape(SUBJECT) + r": .*descargas?",
                       str(msg["Subject"])) is not None,
          "Subject decodes to %r" % str(msg["Subject"]))
    check(msg["Date"] is not None and msg["Date"].datetime is not None, "no valid Date header")
    check(msg["Sender"] is None, "Sender %r repeats From" % msg["Sender"])
    sent = msg["Date"].datetime
    if sent.tzinfo is None:  # "-0000": UTC without a local zone
        sent = sent.replace(tzinfo=timezone.utc)
    age = abs((datetime.now(timezone.utc) - sent).total_seconds())
    check(age < 15 * 60, "Date %r is %.0f s off the clock" % (str(msg["Date"]), age))
    check(re.fullmatch(r"<[^<>@\s]+@[^<>@\s]+>", str(msg["Message-ID"] or "").strip()) is not None,
          "Message-ID %r" % msg["Message-ID"])
    check(str(msg["MIME-Version"]).strip() == "1.0", "Mime-Version %r" % msg["MIME-Version"])
    check(str(msg["X-Mailer"] or "").startswith("Tolvane"), "X-Mailer %r" % msg["X-Mailer"])
    check(len(msg.get_all("Content-Type", [])) == 1, "not exactly one Content-Type header")


def check_qp_part(part, label, charset):
    check(part.get_content_charset() == charset,
          "%s charset %r, expected %r" % (label, part.get_content_charset(), charset))
    check(part.get("Content-Transfer-Encoding", "").lower() == "quoted-printable",
          "%s transfer encoding %r" % (label, part.get("Content-Transfer-Encoding")))
    for number, line in enumerate(part.get_payload().splitlines(), start=1):
        check(len(line) <= MAX_QP_LINE, "%s line %d has %d characters: %r"
              % (label, number, len(line), line[:100]))
        check(all(c in "\t" or " " <= c <= "~" for c in line),
              "%s line %d is not plain ASCII: %r" % (label, number, line[:100]))
        check(not line.endswith((" ", "\t")), "%s line %d ends in a blank" % (label, number))


def mime_parts(msg):
    """(text/plain part, text/html part) after checking the tree
    multipart/alternative -> text/plain + text/html (nothing to relate, so no related part)."""
    check(msg.get_content_type() == "multipart/alternative",
          "top level is %s, expected multipart/alternative" % msg.get_content_type())
    leaves = msg.get_payload()
    check([p.get_content_type() for p in leaves] == ["text/plain", "text/html"],
          "alternatives are %s" % [p.get_content_type() for p in leaves])
    return leaves[0], leaves[1]


def report_lines(text):
    lines = re.split(r"\r?\n", text)  # not splitlines(): U+0085 is a Latin-1 character here
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def check_html_equals_report(html_text, report_text):
    got, want = report_lines(html_text), report_lines(report_text)
    for number, (g, w) in enumerate(zip(got, want), start=1):
        check(g == w, "HTML line %d differs from the report:\n  mail:   %r\n  report: %r"
              % (number, g[:300], w[:300]))
    check(len(got) == len(want), "HTML has %d lines, the report %d" % (len(got), len(want)))


def check_report_mentions_fixture(report_text, emule):
    report_text = report_text.replace("<wbr>", "")
    check(report_text.count("ed2k://|file|") == len(emule.downloads),
          "the report links %d downloads, the fixture has %d"
          % (report_text.count("ed2k://|file|"), len(emule.downloads)))
    ascii_download = emule.downloads[0]
    check(ascii_download.name in report_text and ascii_download.hash_text in report_text,
          "the report lacks the download %r" % ascii_download.name)
    check(NICK in report_text, "the report lacks the nickname %r" % NICK)


def without_progress(text):
    """The report without what a previous report changes: each row's speed, time left and state
    (and with them the rows' order: active ones come first), and the totals' speed."""
    text = re.sub(r'(<div><font size="2">[^\xb7<]*\xb7[^\xb7<]*\xb7)[^<]*(</font></div>)', r"\1~\2",
                  text)
    text = re.sub(r"(Velocidad:&nbsp;)[^<]*(</font></td></tr>)", r"\1~\2", text)
    lines = text.split("\n")
    rows = sorted(line for line in lines if "ed2k://" in line)
    return "\n".join(rows.pop(0) if "ed2k://" in line else line for line in lines)


def check_report_mail(facts, raw, sender, recipient, report_text, progress_may_differ=False):
    """Everything about one delivered report mail (a later cycle's measures progress against
    the one before, so there those figures may differ from a first report's)."""
    check_envelope(facts, sender, recipient)
    check_wire_form(raw)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    check_headers(msg, sender, recipient)
    plain, html_part = mime_parts(msg)
    check_qp_part(plain, "text/plain", "utf-8")
    check_qp_part(html_part, "text/html", "iso-8859-1")
    plain_text = plain.get_payload(decode=True).decode("utf-8")
    check(NICK in plain_text, "the text/plain part lacks the nickname %r" % NICK)
    # The text part names each download and its size; the hashes stay in the page's links (a
    # hash in plain text looks like a coin address to spam filters).
    for link in ed2k_links(report_text):
        hash_text = link.split("|")[4]
        check(hash_text not in plain_text, "the text/plain part holds the hash %r" % hash_text)
    check(len(re.findall(r"^\[[#.]{20}\]  \d+ % \u00b7 ", plain_text, re.M))
          == len(ed2k_links(report_text)), "the text/plain part lacks a download's facts")
    html_text = html_part.get_payload(decode=True).decode("iso-8859-1")
    if progress_may_differ:
        html_text, report_text = without_progress(html_text), without_progress(report_text)
    check_html_equals_report(html_text, report_text)


# =====================================================================================
# Scenarios
# =====================================================================================

class Scenario:
    """What a scenario gets: its own namespace, workdir, fixture and client."""

    def __init__(self, client, rig, workdir):
        self.client, self.rig, self.workdir = client, rig, workdir
        self.emule = emule_fixture.write_emule_dir(workdir / "emule", NICK,
                                                   emule_fixture.standard_downloads())
        self.config = workdir / "config.ini"
        self.runs = 0  # --once runs: each after the first measures against the one before

    def configure(self, recipient, period=1):
        emule_fixture.write_config(self.config, SENDER, recipient, period, self.emule.root)

    def once(self, recipient, **kw):
        self.configure(recipient)
        self.runs += 1
        return self.client.once(self.rig, self.config, **kw)

    def report(self):
        text = self.client.report(self.rig, self.config, self.emule.root)
        check_report_mentions_fixture(text, self.emule)
        return text

    def expect_sent(self, result):
        check(result.rc == 0, "expected the mail to be sent; " + result.describe())

    def expect_failed(self, result):
        check(result.rc == 1, "expected exit 1 (mail failed); " + result.describe())
        check(result.reason.strip() != "", "failure without a reason on stderr")

    def expect_delivered(self, server, count, recipient, report_text=None, later_cycle=False):
        """The server holds `count` messages; the last one is a correct report mail."""
        check(server.wait_messages(count, 5), "%s:%d holds %d messages, expected %d"
              % (server.addr, server.port, len(server.messages()), count))
        messages = server.messages()
        check(len(messages) == count, "%s:%d holds %d messages, expected %d"
              % (server.addr, server.port, len(messages), count))
        facts, raw = messages[-1]
        check_report_mail(facts, raw, SENDER, recipient, report_text or self.report(),
                          progress_may_differ=later_cycle or self.runs > 1)

    @staticmethod
    def expect_empty(server):
        check(server.messages() == [], "%s:%d received %d unexpected messages"
              % (server.addr, server.port, len(server.messages())))


PREF_DNS = [mx("pref.test", "mx1.pref.test", 10), mx("pref.test", "mx2.pref.test", 20),
            host("mx1.pref.test", "127.0.0.2"), host("mx2.pref.test", "127.0.0.3")]


def scenario_exchanger_preference(s):
    """Two exchangers: the lower preference receives; with it stopped, the other one does."""
    s.rig.start_dns(PREF_DNS)
    mx1, mx2 = s.rig.start_smtp("127.0.0.2"), s.rig.start_smtp("127.0.0.3")
    s.expect_sent(s.once("user@pref.test"))
    s.expect_delivered(mx1, 1, "user@pref.test")
    s.expect_empty(mx2)
    mx1.stop()
    s.expect_sent(s.once("user@pref.test"))
    s.expect_delivered(mx2, 1, "user@pref.test")


def scenario_greeting_refused(s):
    """The preferred exchanger refuses service in its greeting: the next one receives."""
    s.rig.start_dns(PREF_DNS)
    s.rig.start_refusing_smtp("127.0.0.2")
    mx2 = s.rig.start_smtp("127.0.0.3")
    s.expect_sent(s.once("user@pref.test"))
    s.expect_delivered(mx2, 1, "user@pref.test")


def scenario_implicit_mx(s):
    """A domain without MX records: its own address receives the mail."""
    s.rig.start_dns([host("nomx.test", "127.0.0.4")])
    server = s.rig.start_smtp("127.0.0.4")
    s.expect_sent(s.once("someone@nomx.test"))
    s.expect_delivered(server, 1, "someone@nomx.test")


def scenario_null_mx(s):
    """A null MX ("0 .") means the domain takes no mail, even though it has an address."""
    s.rig.start_dns([mx("nullmx.test", ".", 0), host("nullmx.test", "127.0.0.6")])
    server = s.rig.start_smtp("127.0.0.6")
    s.expect_failed(s.once("someone@nullmx.test"))
    s.expect_empty(server)


def scenario_rcpt_refused(s):
    """RCPT answered with 550: exit 1 with the reply in the reason; the next run mails."""
    s.rig.start_dns([mx("refuse.test", "mx.refuse.test", 10), host("mx.refuse.test", "127.0.0.5")])
    server = s.rig.start_smtp("127.0.0.5")
    server.refuse_recipients(True)
    result = s.once("nobody@refuse.test")
    s.expect_failed(result)
    check("550" in result.reason, "the reason does not carry the 550 reply: " + result.describe())
    s.expect_empty(server)
    server.refuse_recipients(False)
    s.expect_sent(s.once("nobody@refuse.test"))
    s.expect_delivered(server, 1, "nobody@refuse.test")


def scenario_dns_silent(s):
    """The name server never answers: exit 1 with a timeout, within a bounded time."""
    s.rig.start_silent_dns()
    result = s.once("user@pref.test", timeout=DNS_SILENT_BOUND_S + 30)
    check(result.rc is not None, "still running after %.0f s" % result.seconds)
    s.expect_failed(result)
    check(result.seconds < DNS_SILENT_BOUND_S, "gave up after %.1f s (bound %.0f s)"
          % (result.seconds, DNS_SILENT_BOUND_S))
    check(re.search(r"time[d ]?\s*-?out|timed out|tiempo agotado", result.reason, re.I) is not None,
          "the reason does not say timeout: " + result.describe())


def scenario_headless_two_cycles(s):
    """Headless polling with a short minute: two cycles, two reports, each to the exchanger
    that DNS names at that moment (the preferences are swapped between the cycles)."""
    minute_ms = 3000
    s.rig.start_dns(PREF_DNS)
    mx1, mx2 = s.rig.start_smtp("127.0.0.2"), s.rig.start_smtp("127.0.0.3")
    s.configure("user@pref.test", period=1)
    report_text = s.report()
    began = time.monotonic()
    proc = s.client.headless(s.rig, s.config, minute_ms)
    try:
        check(mx1.wait_messages(1, 30), "no first report within 30 s\n" + proc.log_tail())
        first_at = time.monotonic() - began
        check(first_at >= minute_ms / 1000.0 * 0.9,
              "first report after %.1f s, before one period (%.1f s)" % (first_at, minute_ms / 1000.0))
        s.rig.start_dns([mx("pref.test", "mx1.pref.test", 20), mx("pref.test", "mx2.pref.test", 10),
                         host("mx1.pref.test", "127.0.0.2"), host("mx2.pref.test", "127.0.0.3")])
        check(mx2.wait_messages(1, 30), "no second report within 30 s\n" + proc.log_tail())
        check(proc.alive(), "headless run ended by itself\n" + proc.log_tail())
    finally:
        stop_began = time.monotonic()
        if proc.alive():
            os.kill(proc.pid, signal.SIGTERM)
        try:
            rc = proc.popen.wait(10)
        except Exception:
            rc = None
        stop_took = time.monotonic() - stop_began
    check(rc == 0, "after SIGTERM: exit %s after %.1f s\n%s" % (rc, stop_took, proc.log_tail()))
    s.expect_delivered(mx1, 1, "user@pref.test", report_text)
    s.expect_delivered(mx2, 1, "user@pref.test", report_text, later_cycle=True)
    settings = SwaksClient._settings(s.config)
    check(settings.get("destinataire") == "user@pref.test" and settings.get("expediteur") == SENDER,
          "config.ini after the stop holds %r" % settings)


def bar_cells(row):
    """[(done, width percent)] of the bar in one report row."""
    return [(colour == "#E67E00", float(width)) for width, colour in
            re.findall(r'<td width="([0-9.]+)%" height="10" bgcolor="(#[0-9A-F]{6})"', row)]


def scenario_two_reports_progress(s):
    """Two --once runs with eMule's files advanced between them: the second report shows each
    download's bar (its done cells add up to its percentage), state, speed and time left, the
    download completed meanwhile (its file renamed for a name clash) but not the cancelled
    one, a totals row, one text bar per download, and parses without an HTML error."""
    s.rig.start_dns(PREF_DNS)
    mx1 = s.rig.start_smtp("127.0.0.2")
    s.rig.start_smtp("127.0.0.3")
    s.expect_sent(s.once("user@pref.test"))
    check(mx1.wait_messages(1, 5), "no first report")
    downloads = emule_fixture.standard_downloads()
    # The first download gets 100 MiB further; the second completes, the third is cancelled.
    first = downloads[0]
    first.gaps = [(first.transferred + 100 * 1024 * 1024, first.size)]
    first.transferred += 100 * 1024 * 1024
    (s.emule.temp_dir / "001.part.met").write_bytes(emule_fixture.part_met_bytes(first, "001.part"))
    completed = downloads[1]
    incoming = s.emule.root / "Incoming"
    incoming.mkdir(exist_ok=True)
    stem, dot, ext = completed.name.rpartition(".")
    (incoming / ("%s(1).%s" % (stem, ext))).write_bytes(b"x" * completed.size)
    (s.emule.temp_dir / "002.part.met").unlink()
    (s.emule.temp_dir / "003.part.met").unlink()
    time.sleep(1.1)  # a second at least between the reports: a speed needs time
    s.expect_sent(s.once("user@pref.test"))
    check(mx1.wait_messages(2, 5), "no second report")
    facts, raw = mx1.messages()[-1]
    check_headers(email.message_from_bytes(raw, policy=email.policy.default), SENDER,
                  "user@pref.test")
    plain, html_part = mime_parts(email.message_from_bytes(raw, policy=email.policy.default))
    page = html_part.get_payload(decode=True).decode("iso-8859-1").replace("\r\n", "\n")
    text = plain.get_payload(decode=True).decode("utf-8").replace("\r\n", "\n")
    rows = [line for line in page.split("\n") if "ed2k://" in line]
    check(len(rows) == 4, "%d download rows, expected 4" % len(rows))
    facts_of = {}
    for row in rows:
        facts = re.search(r'<div><font size="2">([^<]*)</font></div>', row).group(1).split(" \xb7 ")
        facts_of[row] = facts
        check(len(facts) == 5 and all(facts), "percent, size, speed, time left, state: %r" % facts)
        percent = float(re.fullmatch(r"(\d+)&nbsp;%", facts[0]).group(1))
        cells = bar_cells(row)
        check(cells, "a row without a bar: %r" % row[:200])
        done = sum(width for is_done, width in cells if is_done)
        check(-0.01 <= done - min(percent, 100.0) <= 1.0,
              "bar done share %.2f %% for %.0f %%: %r" % (done, percent, row[:200]))
    paused = [row for row in rows if "trailing space" in row]
    check(paused and facts_of[paused[0]][4].startswith("En pausa"),
          "the paused download is not shown paused")
    check(paused[0] == rows[-1], "the paused download is not listed last")
    # The download that moved is active: downloading, listed first, with its speed.
    check(first.name in rows[0].replace("<wbr>", ""),
          "the download that progressed is not first: %r" % rows[0][:300])
    check(facts_of[rows[0]][4] == "Descargando", "the download that progressed reads %r"
          % facts_of[rows[0]][4])
    check(re.fullmatch(r"[0-9.,]+&nbsp;Ko/s", facts_of[rows[0]][2]) is not None,
          "no speed in %r" % facts_of[rows[0]])
    check("Completadas desde el \xfaltimo informe" in page, "no completed section")
    section = page.split("Completadas desde el \xfaltimo informe", 1)[1]
    check("Canci\xf3n de la ni\xf1a" in section, "the completed download is not listed")
    check("テスト" not in section and "&#12486;&#12473;&#12488;" not in section,
          "the cancelled download is listed as completed")
    check(re.search(r"<strong>Total:</strong> 4&nbsp;descargas", page) is not None, "no totals row")
    bars = re.findall(r"^\[[#.]{20}\]  [0-9]+ % \u00b7 ", text, re.M)
    check(len(bars) == 4, "%d text bars, expected 4" % len(bars))
    check("テスト動画 episode 01.mkv" not in text, "the text part lists the cancelled download")
    check("- Canción de la niña — versión año 2003.mp3" in text,
          "the text part lacks the completed download in UTF-8")
    check_strict_html(page)


def check_strict_html(page):
    try:
        import html5lib
    except ImportError:
        check(os.environ.get("CI") != "true", "python3-html5lib missing in CI")
        print("  (html5lib not installed: the page was not parsed)")
        return
    parser = html5lib.HTMLParser(strict=True)
    try:
        parser.parse(page)
    except html5lib.html5parser.ParseError as error:
        raise CheckFailed("HTML parse error: %s at %s" % (error, parser.errors[-1][0]))


def scenario_checker_self_test(s):
    """(rig check, swaks mode only) the message checks accept a well-formed message and
    reject broken ones, so they can fail."""
    report_text = stand_in_report(s.emule.root)
    facts = {"mail_from": SENDER, "rcpt_tos": ["user@pref.test"]}
    good = reference_message(SENDER, "user@pref.test", report_text)
    check_report_mail(facts, good, SENDER, "user@pref.test", report_text)
    subject = Header(SUBJECT, "iso-8859-1").encode().encode()
    broken = {
        "8-bit subject": good.replace(b"Subject: " + subject, "Subject: Su estadística".encode("latin-1")),
        "long QP line": good.replace(b"=\r\n", b"", 3),
        "other html": reference_message(SENDER, "user@pref.test", report_text.replace("Hola", "Hello")),
        "bare LF": good.replace(b"\r\n", b"\n", 1),
        "no Message-ID": re.sub(rb"Message-ID: [^\r]*\r\n", b"", good),
        "flat html": MIMEText(report_text, "html", "iso-8859-1").as_bytes(policy=SMTP_COMPAT32),
        "empty text part": reference_message(SENDER, "user@pref.test", report_text, ""),
        "GMT date": re.sub(rb"(Date: [^\r]*) [+-][0-9]{4}\r\n", rb"\1 GMT\r\n", good),
        "Sender repeating From": good.replace(b"\r\nTo: ",
                                              b"\r\nSender: " + SENDER.encode() + b"\r\nTo: ", 1),
    }
    for label, raw in broken.items():
        check(raw != good, "self-test case %r did not change the message" % label)
        try:
            check_report_mail(facts, raw, SENDER, "user@pref.test", report_text)
        except CheckFailed:
            continue
        raise CheckFailed("the checks accepted a broken message (%s)" % label)
    try:
        check_report_mail(dict(facts, rcpt_tos=["x@pref.test"]), good, SENDER, "user@pref.test",
                          report_text)
    except CheckFailed:
        return
    raise CheckFailed("the checks accepted a wrong envelope recipient")


SCENARIOS = {
    "exchanger_preference": scenario_exchanger_preference,
    "greeting_refused": scenario_greeting_refused,
    "implicit_mx": scenario_implicit_mx,
    "null_mx": scenario_null_mx,
    "rcpt_refused": scenario_rcpt_refused,
    "dns_silent": scenario_dns_silent,
    "headless_two_cycles": scenario_headless_two_cycles,
    "two_reports_progress": scenario_two_reports_progress,
}
RIG_ONLY_SCENARIOS = {"checker_self_test": scenario_checker_self_test}


def through(client, fn):
    """The scenario fn run by another build of the program."""
    def scenario(s):
        s.client = client
        fn(s)
    scenario.__doc__ = "(%s) %s" % (Path(client.binary).name, fn.__doc__)
    return scenario


# =====================================================================================
# Runner
# =====================================================================================

def run_scenario(name, fn, client, root):
    return netrig.run_scenario(name, root, lambda rig, workdir: fn(Scenario(client, rig, workdir)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tolvane", nargs="?", help="path of the tolvane executable")
    parser.add_argument("--client", choices=["tolvane", "swaks"], default="tolvane")
    parser.add_argument("--only", help="comma-separated scenario names")
    parser.add_argument("--list", action="store_true", help="list scenarios and exit")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--verbose", action="store_true", help="pass --verbose to tolvane")
    parser.add_argument("--window-build", default=os.environ.get("TOLVANE_WINDOW_BUILD"),
                        help="the build with a window, for one scenario of its own")
    args = parser.parse_args()

    available = dict(SCENARIOS)
    if args.client == "swaks":
        available.update(RIG_ONLY_SCENARIOS)
    elif args.window_build:
        window_client = TolvaneClient(args.window_build, verbose=args.verbose)
        available["headless_window_build"] = through(window_client, scenario_headless_two_cycles)
    if args.list:
        for name, fn in available.items():
            print("%-22s %s" % (name, fn.__doc__.splitlines()[0]))
        return 0
    names = args.only.split(",") if args.only else list(available)
    unknown = [n for n in names if n not in available]
    if unknown:
        parser.error("unknown scenario(s): %s (see --list)" % ", ".join(unknown))

    if args.client == "swaks":
        client = SwaksClient()
    else:
        if not args.tolvane:
            parser.error("the path of tolvane is required")
        if not os.access(args.tolvane, os.X_OK):
            print("FAIL: %s is not an executable" % args.tolvane)
            return 1
        client = TolvaneClient(args.tolvane, verbose=args.verbose)

    unavailable = netrig.rig_unavailable("end-to-end mail test")
    if unavailable is not None:
        return unavailable
    root = Path(tempfile.mkdtemp(prefix="tolvane-e2e-"))
    try:
        return netrig.run_scenarios(
            names, lambda name: run_scenario(name, available[name], client, root), root, args.keep)
    finally:
        if isinstance(client, SwaksClient):
            shutil.rmtree(client.message_dir, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
