#!/usr/bin/python3
"""End to end: config.ini holds what the user wrote in it.

tolvane-nox --headless mails through a submission server on loopback (aiosmtpd, no TLS, no
login), one report a "minute" (shortened). While it runs the user edits config.ini (another
recipient, a comment of their own): the next report goes to the new recipient and the change
is logged once, and neither the cycles nor the stop (SIGTERM, as `systemctl --user restart`
sends it) write the file back. A directory given with --emule-dir is used but never saved.
The same edit switches alerts on (`avis`) and the language (`langue`): from the next cycle a
completed download is mailed as an alert, in the new language.

Usage: settings_kept_test.py PATH_TO_TOLVANE_NOX
Without aiosmtpd it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import email
import email.policy
import os
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402
from keyring_test import free_port  # noqa: E402
from one_instance_test import check, wait_until  # noqa: E402

SKIPPED = 77
MINUTE_MS = 1500

try:
    from aiosmtpd.controller import Controller
except ImportError:
    Controller = None


class Sink:
    """Accepts every mail and keeps its recipients and subject."""

    def __init__(self):
        self.recipients = []
        self.subjects = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content or envelope.content,
                                           policy=email.policy.default)
        with self.lock:
            self.recipients.append(list(envelope.rcpt_tos))
            self.subjects.append(str(message["Subject"]))
        return "250 OK"

    def subject_seen(self, subject):
        with self.lock:
            return subject in self.subjects

    def count(self):
        with self.lock:
            return len(self.recipients)


def main():
    tolvane = sys.argv[1]
    if Controller is None:
        print("SKIPPED: python3-aiosmtpd is missing")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    with tempfile.TemporaryDirectory(prefix="tolvane-settings-") as name:
        work = Path(name)
        port = free_port()
        sink = Sink()
        controller = Controller(sink, hostname="127.0.0.1", port=port)
        controller.start()
        program = None
        try:
            saved = emule_fixture.write_emule_dir(work / "saved-emule", "Saved", [])
            finishing = emule_fixture.Download("finishing.avi", 1234, 1000,
                                               gaps=[(1000, 1234)], seed=21)
            given = emule_fixture.write_emule_dir(work / "given-emule", "Given", [finishing])
            (given.root / "Incoming").mkdir()
            config = work / "config.ini"
            emule_fixture.write_config(config, "tolvane@sender.test", "first@example.test", 1,
                                       saved.root)
            with config.open("a", encoding="utf-8") as out:
                out.write(f"serveur=127.0.0.1\nport={port}\nsecurite=aucune\n")
            env = dict(os.environ, XDG_STATE_HOME=str(work / "state"),
                       TOLVANE_MINUTE_MS=str(MINUTE_MS), LC_ALL="C.UTF-8")
            program = subprocess.Popen(
                [tolvane, "--headless", "--config", str(config), "--emule-dir", str(given.root)],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            check(wait_until(lambda: sink.count() >= 1, 30), "no report reached the server")
            check(sink.recipients[0] == ["first@example.test"], f"{sink.recipients}")

            text = config.read_text(encoding="utf-8")
            edited = ("; my own note, kept\n" +
                      text.replace("first@example.test", "second@example.test") +
                      "avis=termine\navis_delai=1\nlangue=en\n")
            config.write_text(edited, encoding="utf-8")
            seen = sink.count()
            check(wait_until(lambda: sink.count() >= seen + 2, 30),
                  "no reports came after the edit")
            # eMule moves the finished file to Incoming, then drops its part.met.
            (given.root / "Incoming" / finishing.name).write_bytes(b"\0" * finishing.size)
            for leftover in (given.root / "Temp").glob("001.part*"):
                leftover.unlink()
            check(wait_until(lambda: sink.subject_seen("Tolvane: download completed"), 30),
                  f"no completion alert in English after the edit: {sink.subjects}")
            os.kill(program.pid, signal.SIGTERM)
            output, _ = program.communicate(timeout=30)
            check(program.returncode == 0, f"exit {program.returncode} on SIGTERM:\n{output}")

            check(config.read_text(encoding="utf-8") == edited,
                  "config.ini was written back:\n" + config.read_text(encoding="utf-8"))
            check(str(given.root) not in config.read_text(encoding="utf-8"),
                  "--emule-dir was saved")
            after = sink.recipients[seen:]
            check(all(r == ["second@example.test"] for r in after),
                  f"reports after the edit went to {after}")
            check(output.count("destinataire, avis, avis_delai, langue") == 1,
                  "the change was not logged once:\n" + output)
        finally:
            if program is not None and program.poll() is None:
                program.kill()
                program.wait()
            controller.stop()
    print("PASS settings_kept_test")
    return 0


if __name__ == "__main__":
    sys.exit(main())
