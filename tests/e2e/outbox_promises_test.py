#!/usr/bin/python3
"""End to end: what the outbox promises across a crash and a restart.

tolvane-nox --headless mails through a submission server on loopback (aiosmtpd, no TLS, no
login).
1. The server takes the report (250) and then answers QUIT only after a long while; the program
   is killed (SIGKILL) while it waits. The outbox must already be empty: started again, the
   program must not send the report a second time.
2. The outbox holds an alert made ten days ago and a report queued for a recipient the user has
   corrected since. At start the alert is dropped with a log line, not sent; the report goes to
   the recipient config.ini names now.

Usage: outbox_promises_test.py PATH_TO_TOLVANE
Without aiosmtpd it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import asyncio
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402
from outbox_test import Controller, check, free_port, wait_for  # noqa: E402

SKIPPED = 77
MINUTE_MS = 1000


class Sink:
    """Takes every mail; answers QUIT late when told to."""

    def __init__(self):
        self.accepted = []  # (recipients, content)
        self.quit_seen = threading.Event()
        self.slow_quit = False
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.accepted.append((list(envelope.rcpt_tos), envelope.content))
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        self.quit_seen.set()
        if self.slow_quit:
            await asyncio.sleep(30)
        return "221 Bye"


def outbox_file(outbox, created_ms, kind, recipient, sequence):
    """A mail as the outbox keeps it (one value per line, line ends escaped)."""
    lines = ["tolvane-outbox 1", kind, str(created_ms), "0", "0", "tolvane@sender.test",
             recipient, f"{kind} from before", "127.0.0.1",
             "1", f"<HTML>{kind} body</HTML>", "1", f"{kind} body"]
    outbox.mkdir(parents=True, exist_ok=True)
    path = outbox / f"{created_ms:013d}-00001-{sequence:06d}-{kind}.mail"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    path.chmod(0o600)
    return path


def stop(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
    try:
        output, _ = process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return output


def main():
    tolvane = sys.argv[1]
    if Controller is None:
        print("SKIPPED: python3-aiosmtpd is missing")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    with tempfile.TemporaryDirectory(prefix="tolvane-outbox-promises-") as name:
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

            # 1. Killed between the 250 and the end of QUIT.
            sink.slow_quit = True
            first = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            try:
                check(sink.quit_seen.wait(30), "no mail reached QUIT")
                left = sorted(outbox.glob("*.mail"))
                os.kill(first.pid, signal.SIGKILL)
                first.wait(timeout=30)
            finally:
                if first.poll() is None:
                    first.kill()
                    first.wait()
            check(len(sink.accepted) == 1, f"{len(sink.accepted)} mails accepted, not 1")
            check(not left, f"the outbox still held {[p.name for p in left]} after the 250")
            sink.slow_quit = False
            # A period of 1000 minutes: only the outbox can send anything now.
            config.write_text(config.read_text(encoding="utf-8").replace(
                "periode=1\n", "periode=1000\n"), encoding="utf-8")
            second = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
            time.sleep(3)
            output = stop(second)
            check(len(sink.accepted) == 1,
                  f"the accepted report went again after the restart:\n{output}")

            # 2. Too old to send, and a recipient corrected since the mail was queued.
            now_ms = int(time.time() * 1000)
            old = outbox_file(outbox, now_ms - 10 * 24 * 3600 * 1000, "alert",
                              "user@example.test", 1)
            outbox_file(outbox, now_ms - 60 * 1000, "report", "typo@exmaple.test", 2)
            third = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            delivered = wait_for(lambda: len(sink.accepted) >= 2, 30)
            time.sleep(2)
            output = stop(third)
            check(delivered, "the waiting report was not delivered:\n" + output)
            check(len(sink.accepted) == 2,
                  f"{len(sink.accepted) - 1} mails went from the outbox, not 1:\n{output}")
            recipients, content = sink.accepted[1]
            check(b"report body" in content, "the mail delivered is not the report")
            check(recipients == ["user@example.test"],
                  f"the report went to {recipients}, not to the recipient of now")
            check(not old.exists(), "the ten-day-old alert is still in the outbox")
            check(old.name in output, "no log line names the dropped alert:\n" + output)
            check(not list(outbox.glob("*.mail")), "the outbox is not empty")
        finally:
            controller.stop()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
