#!/usr/bin/python3
"""End to end: what a spam filter makes of the mails as delivered. For each language (es, en,
fr) the program mails a report of 15 downloads (`--once`) and the four alerts (`--headless`
while the test plays eMule: a completion, a disconnection, the connection back, eMule silent)
to aiosmtpd in a network namespace of its own, and a report of 1,000 downloads in Spanish;
Debian's SpamAssassin scores every delivered mail with its local tests only
(`spamassassin -L -t`).

Each mail must score below 2.0 from its content, the rules about the sending host aside (an
address-literal EHLO, no reverse DNS: what the machine is, not what the mail says), and none
of the rules the report's content once set off may fire: HTML_SINGLET_MANY (empty cells written
as one dash each), MIXED_ES (French wordings heavy with accented e), PDS_BTC_ID (an ed2k hash
in the text part that reads as a coin address: one download of the fixture has such a hash).

Usage: spam_score_test.py PATH_TO_TOLVANE [--keep]
Needs root, `ip netns` and spamassassin; without them it reports "skipped" (exit 77) unless
CI=true.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from email.utils import formatdate
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402
import netrig  # noqa: E402
from alerts_test import CONNECTED, DISCONNECTED, PlayedEmule  # noqa: E402
from netrig import CheckFailed, check, host, mx  # noqa: E402

SENDER = "tolvane@sender.test"
RECIPIENT = "user@spam.test"
MINUTE_MS = 2000
LIMIT = 2.0
FORBIDDEN = ("HTML_SINGLET_MANY", "MIXED_ES", "PDS_BTC_ID")
# Rules about the machine that sent the mail and its network, not about the mail.
HOST_RULES = re.compile(r"^(ALL_TRUSTED|NO_FM_NAME_IP_HOSTN|NO_RELAYS|NO_RECEIVED|RDNS_.*|HELO_.*|"
                        r"RCVD_.*|TVD_RCVD_.*|FSL_HELO_.*|SPF_.*|DKIM_.*|DMARC_.*|"
                        r"KHOP_HELO_FCRDNS|NO_DNS_FOR_FROM)$")
OUTSIDE_ADDRESS = "198.51.100.7"
SPAMASSASSIN = shutil.which("spamassassin") or "/usr/bin/spamassassin"


def coin_like_download():
    """A download whose ed2k hash starts with 1 or 3 and holds no 0, as a coin address does."""
    for seed in range(1000, 100000):
        d = emule_fixture.Download("Concierto en directo %d.mkv" % seed, 700_000_000,
                                   350_000_000, gaps=[(350_000_000, 700_000_000)], seed=seed)
        if d.hash_text[0] in "13" and "0" not in d.hash_text:
            return d
    raise CheckFailed("no coin-like hash among the seeds")


def scored(raw, facts):
    """(content score, [(points, rule)]) of SpamAssassin's local tests on the mail, received as
    an exchanger on the Internet would have stamped it: from an outside address (one of the
    documentation's), so that no rule takes it for a trusted local mail."""
    received = ("Received: from %s (unknown [%s])\r\n\tby mx.spam.test with ESMTP; %s\r\n"
                % (facts.get("helo"), OUTSIDE_ADDRESS, formatdate(localtime=True))).encode()
    done = subprocess.run([SPAMASSASSIN, "-L", "-t"], input=received + raw, capture_output=True,
                          timeout=180)
    check(done.returncode == 0, "spamassassin failed: %s" % done.stderr.decode()[-500:])
    out = done.stdout.decode("utf-8", "replace")
    table = out.split("---- ----------------------", 1)
    check(len(table) == 2, "no rule table in spamassassin's report:\n" + out[-2000:])
    # The table ends at the first blank line (the same report stands again further down).
    rows = table[1].split("\n\n", 1)[0]
    rules = [(float(points), name) for points, name in
             re.findall(r"^\s*(-?\d+(?:\.\d+)?)\s+([A-Z0-9_]+)\s", rows, re.M)]
    content = sum(points for points, name in rules if not HOST_RULES.match(name))
    return content, rules


def play_alerts(binary, rig, workdir, language, server, before):
    emule = PlayedEmule(workdir / "alerts-emule")
    finished = emule_fixture.Download("Canción final de la gira.avi", 1234, 1000,
                                      gaps=[(1000, 1234)], seed=31)
    emule.save_part_met(1, finished)
    config = workdir / "alerts.ini"
    emule_fixture.write_config(config, SENDER, RECIPIENT, 0, emule.root)
    with open(config, "a", encoding="utf-8") as f:
        f.write("langue=%s\navis=termine,deconnecte,arrete\navis_delai=1\n" % language)
    emule.start_rewriting()
    env = dict(os.environ, TOLVANE_MINUTE_MS=str(MINUTE_MS),
               XDG_STATE_HOME=str(workdir / "alerts-state"))
    proc = rig.start("tolvane --headless", [binary, "--headless", "--config", str(config)],
                     env=env, log_name="headless-%s.log" % language)
    try:
        time.sleep(1.5)
        steps = [lambda: emule.complete(1, finished),
                 lambda: setattr(emule, "state", DISCONNECTED),
                 lambda: setattr(emule, "state", CONNECTED),
                 emule.stop_rewriting]
        for count, step in enumerate(steps, start=before + 1):
            step()
            check(server.wait_messages(count, 40), "alert %d did not come\n%s"
                  % (count - before, proc.log_tail(20)))
    finally:
        emule.close()
        if proc.alive():
            os.kill(proc.pid, signal.SIGTERM)
            proc.popen.wait(10)


def run(binary, rig, workdir, language, count, alerts):
    rig.start_dns([mx("spam.test", "mx.spam.test", 10), host("mx.spam.test", "127.0.0.2")])
    server = rig.start_smtp("127.0.0.2")
    downloads = emule_fixture.many_downloads(count - 1) + [coin_like_download()]
    emule = emule_fixture.write_emule_dir(workdir / "emule", "Usuario", downloads)
    config = workdir / "config.ini"
    emule_fixture.write_config(config, SENDER, RECIPIENT, 5, emule.root)
    with open(config, "a", encoding="utf-8") as f:
        f.write("langue=%s\n" % language)
    rc, out, err, _ = rig.run([binary, "--once", "--config", str(config)], 60,
                              env=dict(os.environ, XDG_STATE_HOME=str(workdir / "state")))
    check(rc == 0, "--once failed (exit %s): %s" % (rc, err.decode("utf-8", "replace")))
    check(server.wait_messages(1, 10), "the report did not arrive")
    if alerts:
        play_alerts(binary, rig, workdir, language, server, 1)
    failures = []
    for number, (facts, raw) in enumerate(server.messages(), start=1):
        what = "report" if number == 1 else "alert %d" % (number - 1)
        content, rules = scored(raw, facts)
        fired = " ".join("%s=%.1f" % (name, points) for points, name in rules)
        print("  %s %s: %.1f from content (%s)" % (language, what, content, fired))
        if content >= LIMIT:
            failures.append("%s %s scores %.1f from content: %s" % (language, what, content, fired))
        for name in FORBIDDEN:
            if any(rule == name for _, rule in rules):
                failures.append("%s %s sets off %s" % (language, what, name))
    check(not failures, "\n".join(failures))


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: spam_score_test.py PATH_TO_TOLVANE [--keep]")
        return 1
    binary = str(Path(sys.argv[1]).resolve())
    keep = "--keep" in sys.argv[2:]
    if not os.access(SPAMASSASSIN, os.X_OK):
        return netrig.skip_or_fail("spam score test", "spamassassin is not installed")
    unavailable = netrig.rig_unavailable("spam score test")
    if unavailable is not None:
        return unavailable
    root = Path(tempfile.mkdtemp(prefix="tolvane-spam-"))
    # A report of 15 downloads and the alerts in each language; a report of 1,000 downloads,
    # which once scored as spam.
    scenarios = {"es": ("es", 15, True), "en": ("en", 15, True), "fr": ("fr", 15, True),
                 "es-1000": ("es", 1000, False)}
    return netrig.run_scenarios(
        list(scenarios),
        lambda name: netrig.run_scenario(
            name, root, lambda rig, workdir: run(binary, rig, workdir, *scenarios[name])),
        root, keep)


if __name__ == "__main__":
    sys.exit(main())
