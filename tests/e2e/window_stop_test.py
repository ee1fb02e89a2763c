#!/usr/bin/python3
"""End to end: the window stops on SIGTERM and SIGINT as --headless does.

A logout sends the session's programs SIGTERM. The window build resumes its polling
(actif=1) and mails through a submission server on loopback (aiosmtpd, no TLS) that answers
451 for now, so a report waits in the outbox. On the signal the window must end with status 0,
the report still in the outbox, config.ini as it was (polling resumes at the next start).

Usage: window_stop_test.py PATH_TO_TOLVANE_NOX (the window build comes from
TOLVANE_WINDOW_BUILD, else beside it).
Without aiosmtpd it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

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
MINUTE_MS = 1000

try:
    from aiosmtpd.controller import Controller
except ImportError:
    Controller = None


class Refusing:
    """Answers every DATA with 451 and counts the attempts."""

    def __init__(self):
        self.refused = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.refused += 1
        return "451 4.3.0 try again later"


def stops_cleanly(window, work, number, port, sink):
    emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                          emule_fixture.standard_downloads()[:1])
    config = work / "config.ini"
    emule_fixture.write_config(config, "me@example.org", "you@example.net", 1, emule.root)
    with config.open("a", encoding="utf-8") as out:
        out.write(f"serveur=127.0.0.1\nport={port}\nsecurite=aucune\nactif=1\n")
    before = config.read_bytes()
    env = dict(os.environ, HOME=str(work), XDG_CONFIG_HOME=str(work / "config"),
               XDG_STATE_HOME=str(work / "state"), XDG_RUNTIME_DIR=str(work),
               TOLVANE_MINUTE_MS=str(MINUTE_MS), LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
    outbox = work / "state" / "tolvane" / "outbox"
    refused = sink.refused
    proc = subprocess.Popen([str(window), "--config", str(config)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        check(wait_until(lambda: sink.refused > refused and list(outbox.glob("*.mail")), 30),
              "no report waits in the outbox")
        proc.send_signal(number)
        output, _ = proc.communicate(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    check(proc.returncode == 0, f"exit {proc.returncode} on signal {number}:\n{output}")
    check(len(list(outbox.glob("*.mail"))) == 1, "the outbox lost its report:\n" + output)
    check(config.read_bytes() == before, "config.ini changed:\n" + config.read_text())


def main():
    nox = Path(sys.argv[1])
    window = Path(os.environ.get("TOLVANE_WINDOW_BUILD", nox.parent / "tolvane"))
    if Controller is None:
        print("SKIPPED: python3-aiosmtpd is missing")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    port = free_port()
    sink = Refusing()
    controller = Controller(sink, hostname="127.0.0.1", port=port)
    controller.start()
    failed = 0
    try:
        for number in (signal.SIGTERM, signal.SIGINT):
            with tempfile.TemporaryDirectory(prefix="tolvane-window-stop-") as name:
                try:
                    stops_cleanly(window, Path(name), number, port, sink)
                    print(f"PASS stops cleanly on {number.name}")
                except AssertionError as error:
                    failed += 1
                    print(f"FAIL on {number.name}: {error}")
    finally:
        controller.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
