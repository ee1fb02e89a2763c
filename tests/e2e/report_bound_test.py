#!/usr/bin/python3
"""End to end: a report of many downloads still arrives. With 8,000 and with 100,000
downloads, `tolvane --once` mails its report to aiosmtpd limited as Postfix is by default
(message_size_limit 10240000, offered as SIZE) in a network namespace of its own; the server
accepts it. The report is bounded: the page lists the downloads that fit, the active ones
first, then "y N descargas más" with their totals, and the totals row counts every download;
the text part says the same.

Usage: report_bound_test.py PATH_TO_TOLVANE [--keep]
Needs root and `ip netns`; without them it reports "skipped" (exit 77) unless CI=true.
"""

import email
import email.policy
import os
import re
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402
import netrig  # noqa: E402
from netrig import check, host, mx  # noqa: E402

SENDER = "tolvane@sender.test"
RECIPIENT = "user@bound.test"
POSTFIX_DEFAULT_LIMIT = 10240000
# The state of each row as its facts line ends; the order active downloads come in.
STATE_RANK = {"Descargando": 0, "En espera": 1, "Parada": 2, "En pausa": 3}


def run(binary, rig, workdir, count):
    rig.start_dns([mx("bound.test", "mx.bound.test", 10), host("mx.bound.test", "127.0.0.2")])
    server = rig.start_smtp("127.0.0.2", size=POSTFIX_DEFAULT_LIMIT)
    downloads = emule_fixture.many_downloads(count)
    emule = emule_fixture.write_emule_dir(workdir / "emule", "Usuario", downloads)
    config = workdir / "config.ini"
    emule_fixture.write_config(config, SENDER, RECIPIENT, 5, emule.root)
    rc, out, err, seconds = rig.run([binary, "--once", "--config", str(config)], 300,
                                    env=dict(os.environ, XDG_STATE_HOME=str(workdir / "state")))
    check(rc == 0, "--once failed (exit %s): %s" % (rc, err.decode("utf-8", "replace")[-2000:]))
    check(server.wait_messages(1, 10), "the report did not arrive")
    _, raw = server.messages()[0]
    check(len(raw) <= POSTFIX_DEFAULT_LIMIT, "the mail has %d bytes" % len(raw))
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    plain, page = None, None
    for part in msg.walk():
        if part.get_content_type() == "text/plain":
            plain = part.get_payload(decode=True).decode("utf-8")
        if part.get_content_type() == "text/html":
            page = part.get_payload(decode=True).decode("iso-8859-1")
    rows = [line for line in page.split("\n") if "ed2k://" in line]
    check(0 < len(rows) < count, "%d rows listed of %d" % (len(rows), count))
    rest = count - len(rows)
    check("y&nbsp;%d&nbsp;descargas&nbsp;m\xe1s" % rest in page,
          "the page does not say the %d downloads not listed" % rest)
    check(re.search(r"y&nbsp;" + str(rest) + r"&nbsp;descargas&nbsp;m\xe1s \xb7 "
                    r"Realizado:&nbsp;\d+&nbsp;% \xb7 \d+&nbsp;de&nbsp;\d+&nbsp;Mo", page) is not None,
          "the line of the rest lacks their totals")
    check("<strong>Total:</strong> %d&nbsp;descargas" % count in page,
          "the totals do not count all %d downloads" % count)
    check("y %d descargas m\u00e1s \u00b7 Realizado: " % rest in plain,
          "the text part does not say the %d downloads not listed" % rest)
    check("Total: %d descargas" % count in plain, "the text part's totals")
    ranks = []
    for row in rows:
        state = re.search(r"<div><font size=\"2\">[^<]* \xb7 ([^<(]*?)(?: \([^<]*\))?</font>",
                          row).group(1)
        ranks.append(STATE_RANK[state])
    check(ranks == sorted(ranks), "the rows listed are not the active ones first")
    print("  %d downloads: %d listed, %d in one line, %d bytes, %.1f s"
          % (count, len(rows), rest, len(raw), seconds))


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: report_bound_test.py PATH_TO_TOLVANE [--keep]")
        return 1
    binary = str(Path(sys.argv[1]).resolve())
    keep = "--keep" in sys.argv[2:]
    unavailable = netrig.rig_unavailable("report bound test")
    if unavailable is not None:
        return unavailable
    root = Path(tempfile.mkdtemp(prefix="tolvane-bound-"))
    counts = {"8000": 8000, "100000": 100000}
    return netrig.run_scenarios(
        list(counts),
        lambda name: netrig.run_scenario(
            name, root, lambda rig, workdir: run(binary, rig, workdir, counts[name])),
        root, keep)


if __name__ == "__main__":
    sys.exit(main())
