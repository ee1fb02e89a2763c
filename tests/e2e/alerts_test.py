#!/usr/bin/python3
"""End to end: the program mails alerts while the test plays eMule.

In a network namespace of its own (netrig.Rig: dnsmasq on port 53, aiosmtpd on port 25),
`tolvane --headless` runs with alerts on (`avis=termine,deconnecte,arrete`, `avis_delai=1`)
and a short minute (TOLVANE_MINUTE_MS), and no report period. The test writes eMule's files
as eMule does:
  - part.met saves (new content under .backup, old file deleted, rename, .bak copy): no mail;
  - a completion (part.met removed, the file appears in Incoming) and a cancel (part.met
    removed, nothing in Incoming): exactly one mail, naming the completed download only;
  - onlinesig.dat rewritten every half second, flipped to 0 for less than the delay: no
    mail; for more than the delay: two mails (lost, back);
  - the rewrites stop: one mail.

Usage: alerts_test.py PATH_TO_TOLVANE [--keep]
Needs root and `ip netns`; without them it reports "skipped" (exit 77) unless CI=true.
"""

import email
import email.policy
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402
import netrig  # noqa: E402
from netrig import CheckFailed, check, host, mx  # noqa: E402

SENDER = "tolvane@sender.test"
RECIPIENT = "user@alerts.test"
MINUTE_MS = 6000  # avis_delai=1 is then 6 s, a batch 3 s, the quiet delay 150 ms
REWRITE_EVERY_S = 0.5
CONNECTED = "1|Servidor Ñandú|10.0.0.1|4661\n12.5|3.1|7"
DISCONNECTED = "0\n0.0|0.0|0"


class PlayedEmule:
    """An eMule directory and a thread that rewrites onlinesig.dat as eMule does (truncate and
    write in place) every half second, with whatever state the test sets."""

    def __init__(self, root):
        self.root = Path(root)
        self.temp = self.root / "Temp"
        self.incoming = self.root / "Incoming"
        emule_fixture.write_emule_dir(self.root, "Usuario", [])
        self.incoming.mkdir(parents=True, exist_ok=True)
        self.signature = self.root / "onlinesig.dat"
        self.state = CONNECTED
        self._rewriting = threading.Event()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._rewrite_loop, daemon=True)

    def start_rewriting(self):
        self._rewriting.set()
        self._thread.start()

    def stop_rewriting(self):
        self._rewriting.clear()

    def close(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join()

    def _rewrite_loop(self):
        while not self._stop.wait(REWRITE_EVERY_S):
            if self._rewriting.is_set():
                with open(self.signature, "r+b" if self.signature.exists() else "wb") as f:
                    f.truncate(0)
                    f.write(self.state.encode("latin-1"))

    def save_part_met(self, number, download):
        """eMule's SavePartFile: .backup, delete, rename, copy to .bak."""
        met = self.temp / ("%03d.part.met" % number)
        backup = met.with_name(met.name + ".backup")
        backup.write_bytes(emule_fixture.part_met_bytes(download, "%03d.part" % number))
        if met.exists():
            met.unlink()
        backup.rename(met)
        shutil.copyfile(met, met.with_name(met.name + ".bak"))

    def remove_part_met(self, number):
        for suffix in (".part.met", ".part.met.bak", ".part"):
            path = self.temp / ("%03d%s" % (number, suffix))
            if path.exists():
                path.unlink()

    def complete(self, number, download):
        """eMule moves the finished file to Incoming under its name, then drops the part.met."""
        part = self.temp / ("%03d.part" % number)
        part.write_bytes(b"\0" * download.size)
        part.rename(self.incoming / download.name)
        self.remove_part_met(number)


def parse(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    html = plain = None
    for part in msg.walk():
        if part.get_content_type() == "text/html":
            html = part.get_payload(decode=True).decode("iso-8859-1")
        if part.get_content_type() == "text/plain":
            check(part.get_content_charset() == "utf-8",
                  "text part charset %r" % part.get_content_charset())
            plain = part.get_payload(decode=True).decode("utf-8")
    return msg, html, plain


def strict_html_error(page):
    """The first html5lib error of the page; "" without one; None without html5lib."""
    try:
        import html5lib
    except ImportError:
        return None
    parser = html5lib.HTMLParser(strict=True)
    try:
        parser.parse(page)
    except html5lib.html5parser.ParseError as error:
        return "%s at %s" % (error, parser.errors[-1][0])
    return ""


def wait_count(server, count, timeout, proc):
    check(server.wait_messages(count, timeout),
          "%d mail(s) after %.0f s, expected %d\n%s"
          % (len(server.messages()), timeout, count, proc.log_tail(30)))


def expect_no_more(server, count, seconds, why, proc):
    time.sleep(seconds)
    got = len(server.messages())
    check(got == count, "%s: %d mail(s), expected %d\n%s" % (why, got, count, proc.log_tail(30)))


def run(binary, rig, workdir):
    rig.start_dns([mx("alerts.test", "mx.alerts.test", 10), host("mx.alerts.test", "127.0.0.2")])
    server = rig.start_smtp("127.0.0.2")
    emule = PlayedEmule(workdir / "emule")
    finished = emule_fixture.Download("Canción <final> & más.avi", 1234, 1000,
                                      gaps=[(1000, 1234)], seed=21)
    cancelled = emule_fixture.Download("cancelada.iso", 4321, 100, gaps=[(100, 4321)], seed=22)
    emule.save_part_met(1, finished)
    emule.save_part_met(2, cancelled)
    config = workdir / "config.ini"
    emule_fixture.write_config(config, SENDER, RECIPIENT, 0, emule.root)
    with open(config, "a", encoding="utf-8") as f:
        f.write("avis=termine,deconnecte,arrete\navis_delai=1\n")

    emule.start_rewriting()
    env = dict(os.environ, TOLVANE_MINUTE_MS=str(MINUTE_MS))
    proc = rig.start("tolvane --headless", [binary, "--headless", "--config", str(config)],
                     env=env, log_name="headless.log")
    try:
        time.sleep(2)
        check(proc.alive(), "tolvane --headless ended at once\n" + proc.log_tail())

        # Saving is not an event.
        for _ in range(3):
            emule.save_part_met(1, finished)
            emule.save_part_met(2, cancelled)
            time.sleep(0.3)
        expect_no_more(server, 0, 4, "after part.met saves", proc)

        # One completion, one cancel: one mail, for the completion.
        emule.complete(1, finished)
        emule.remove_part_met(2)
        wait_count(server, 1, 30, proc)
        expect_no_more(server, 1, 10, "after the cancel's wait", proc)

        # A drop shorter than the delay.
        emule.state = DISCONNECTED
        time.sleep(2)
        emule.state = CONNECTED
        expect_no_more(server, 1, 10, "after a short drop", proc)

        # A drop longer than the delay: lost, then back.
        emule.state = DISCONNECTED
        wait_count(server, 2, 30, proc)
        emule.state = CONNECTED
        wait_count(server, 3, 30, proc)

        # eMule falls silent.
        emule.stop_rewriting()
        wait_count(server, 4, 40, proc)
        expect_no_more(server, 4, 8, "after the silence was mailed", proc)
        check(proc.alive(), "tolvane --headless ended by itself\n" + proc.log_tail())
    finally:
        emule.close()
        if proc.alive():
            os.kill(proc.pid, signal.SIGTERM)
        try:
            rc = proc.popen.wait(10)
        except Exception:
            rc = None
    check(rc == 0, "after SIGTERM: exit %s\n%s" % (rc, proc.log_tail()))

    # What the text part must say too (the same facts, unescaped).
    expected_text = [
        "Canci\u00f3n <final> & m\u00e1s.avi (0.00 Mo)",
        "Servidor \u00d1and\u00fa (10.0.0.1:4661)",
        "Servidor \u00d1and\u00fa",
        "eMule no responde desde",
    ]
    expected = [
        ("Tolvane: descarga completada", ["Canci\u00f3n &lt;final&gt; &amp; m\u00e1s.avi"],
         ["cancelada"]),
        ("Tolvane: eMule desconectado", ["Servidor \u00d1and\u00fa", "10.0.0.1:4661"], []),
        ("Tolvane: eMule conectado de nuevo", ["Servidor \u00d1and\u00fa"], []),
        ("Tolvane: eMule no responde", ["eMule no responde desde"], []),
    ]
    messages = server.messages()
    for (facts, raw), (subject, present, absent), text in zip(messages, expected, expected_text):
        msg, html, plain = parse(raw)
        check(plain is not None and text in plain,
              "the text part of %r does not hold %r:\n%s" % (subject, text, plain))
        check(msg["From"].addresses[0].display_name == "Tolvane",
              "From %r has not the program's name" % str(msg["From"]))
        check(msg["Auto-Submitted"] == "auto-generated",
              "%r does not say it was made by a program: %r" % (subject, msg["Auto-Submitted"]))
        error = strict_html_error(html)
        check(error is not None or os.environ.get("CI") != "true", "python3-html5lib missing in CI")
        check(not error, "the HTML of %r: %s" % (subject, error))
        check(str(msg["Subject"]) == subject, "subject %r, expected %r" % (msg["Subject"], subject))
        check(facts["mail_from"] == SENDER and facts["rcpt_tos"] == [RECIPIENT],
              "envelope %r" % facts)
        check(html is not None, "no HTML part in %r" % subject)
        for text in present:
            check(text in html, "%r does not hold %r:\n%s" % (subject, text, html))
        for text in absent:
            check(text not in html, "%r holds %r:\n%s" % (subject, text, html))
        check(b"Message-ID:" in raw, "no Message-ID in %r" % subject)


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: alerts_test.py PATH_TO_TOLVANE [--keep]")
        return 1
    binary = str(Path(sys.argv[1]).resolve())
    keep = "--keep" in sys.argv[2:]
    unavailable = netrig.rig_unavailable("alerts test")
    if unavailable is not None:
        return unavailable
    root = Path(tempfile.mkdtemp(prefix="tolvane-alerts-"))
    return netrig.run_scenarios(
        ["alerts"],
        lambda name: netrig.run_scenario(name, root, lambda rig, workdir: run(binary, rig, workdir)),
        root, keep)


if __name__ == "__main__":
    sys.exit(main())
