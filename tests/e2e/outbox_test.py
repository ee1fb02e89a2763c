#!/usr/bin/python3
"""End to end: a report that meets a refusal for now and then a stop is not lost.

tolvane-nox --headless mails through a submission server on loopback (aiosmtpd, no TLS, no
login) that answers 451 after DATA. Once the 451 came, the program gets SIGTERM: it must exit 0
leaving the report in $XDG_STATE_HOME/tolvane/outbox. Started again with a period far away,
it must deliver that report at once, to a server that now accepts, and empty the outbox.
--once answers for its mail by its exit status: refused for now, it exits 1 without creating
the outbox, and it leaves the report another run left there as it was.

Usage: outbox_test.py PATH_TO_TOLVANE
Without aiosmtpd it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402

SKIPPED = 77
MINUTE_MS = 2000

try:
    from aiosmtpd.controller import Controller
except ImportError:
    Controller = None


class Sink:
    """Answers each DATA with the reply the test sets, and keeps what it accepted."""

    def __init__(self):
        self.reply = "451 4.3.0 try again later"
        self.accepted = []
        self.refused = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            if self.reply.startswith("250"):
                self.accepted.append(envelope.content)
            else:
                self.refused += 1
            return self.reply


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    tolvane = sys.argv[1]
    if Controller is None:
        print("SKIPPED: python3-aiosmtpd is missing")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    with tempfile.TemporaryDirectory(prefix="tolvane-outbox-") as name:
        work = Path(name)
        port = free_port()
        sink = Sink()
        controller = Controller(sink, hostname="127.0.0.1", port=port)
        controller.start()
        try:
            emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                                  emule_fixture.standard_downloads()[:1])
            config = work / "config.ini"
            emule_fixture.write_config(config, "tolvane@sender.test", "user@example.test", 1,
                                       emule.root)
            with config.open("a", encoding="utf-8") as out:
                out.write(f"serveur=127.0.0.1\nport={port}\nsecurite=aucune\n")
            env = dict(os.environ, XDG_STATE_HOME=str(work / "state"),
                       TOLVANE_MINUTE_MS=str(MINUTE_MS), LC_ALL="C.UTF-8")
            outbox = work / "state" / "tolvane" / "outbox"
            argv = [tolvane, "--headless", "--config", str(config)]
            once = [tolvane, "--once", "--config", str(config)]

            def run_once():
                done = subprocess.run(once, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, timeout=60)
                return done.returncode, done.stdout

            refused_before = sink.refused
            code, output = run_once()
            check(code == 1, f"--once exit {code} after a 451:\n{output}")
            check(sink.refused == refused_before + 1, "--once did not reach the server:\n" + output)
            check(not outbox.exists(), f"--once created {outbox}:\n{output}")

            refused_before = sink.refused
            first = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            try:
                check(wait_for(lambda: sink.refused > refused_before, 30),
                      "no attempt reached the server")
                os.kill(first.pid, signal.SIGTERM)
                output, _ = first.communicate(timeout=30)
            finally:
                if first.poll() is None:
                    first.kill()
                    first.wait()
            check(first.returncode == 0, f"exit {first.returncode} on SIGTERM:\n{output}")
            check("bandeja de salida" in output, "it did not say what waits:\n" + output)
            files = sorted(outbox.glob("*.mail"))
            check(len(files) == 1, f"outbox holds {len(files)} mails after the stop:\n{output}")
            check(oct(files[0].stat().st_mode & 0o777) == oct(0o600), "outbox file not 0600")
            check(not sink.accepted, "the server accepted something before the stop")

            kept = files[0].read_bytes()
            code, output = run_once()
            check(code == 1, f"--once exit {code} after a 451:\n{output}")
            now = sorted(outbox.glob("*"))
            check(now == files and files[0].read_bytes() == kept,
                  f"--once changed the outbox: {[p.name for p in now]}:\n{output}")

            sink.reply = "250 OK"
            # A period of 1000 minutes: only the outbox can send anything now.
            config.write_text(config.read_text(encoding="utf-8").replace(
                "periode=1\n", "periode=1000\n"), encoding="utf-8")
            second = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
            try:
                delivered = wait_for(lambda: len(sink.accepted) == 1, 30)
                emptied = wait_for(lambda: not list(outbox.glob("*.mail")), 10)
                os.kill(second.pid, signal.SIGTERM)
                output, _ = second.communicate(timeout=30)
            finally:
                if second.poll() is None:
                    second.kill()
                    second.wait()
            check(delivered, "the report in the outbox was not delivered after the start:\n" +
                  output)
            check(emptied, "the outbox still holds the delivered report")
            check(b"Nick" in sink.accepted[0], "the delivered mail is not the report")
            check(second.returncode == 0, f"exit {second.returncode}:\n{output}")
        finally:
            controller.stop()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
