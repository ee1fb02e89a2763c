#!/usr/bin/python3
"""End to end: eMule's directory as it may be found, the program still ending and reporting.

1. A FIFO in place of preferences.ini and of onlinesig.dat: --report and a cycle (--once) must
   end (a blocking open would wait for a writer forever); what they say names the FIFO.
2. eMule's directory on a read-only mount, the online signature off: --once still mails its
   report (to aiosmtpd on loopback), with a warning naming the settings file, which is left as
   it was. The mount is made in a mount namespace of the run's own (unshare); without the right
   to make one, the case prints SKIPPED, unless CI=true, where that is a failure.

Usage: emule_files_test.py PATH_TO_TOLVANE
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402

SKIPPED = 77
IN_CI = os.environ.get("CI") == "true"

try:
    from aiosmtpd.controller import Controller
except ImportError:
    Controller = None


class Sink:
    def __init__(self):
        self.accepted = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.accepted.append(envelope.content)
        return "250 OK"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(argv, env):
    """The run's exit status and output; a run that does not end is killed and fails."""
    try:
        done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=60)
    except subprocess.TimeoutExpired as expired:
        raise AssertionError(f"{argv[1]} did not end: it waits on a FIFO\n{expired.output}")
    return done.returncode, done.stdout


def odd_files(tolvane, work, env):
    """--report with nothing but FIFOs; --once, whose start check wants a settings file, with
    eMule's config/preferences.ini beside them."""
    for mode, with_config in (("--report", False), ("--once", True)):
        emule = emule_fixture.write_emule_dir(work / f"fifo{mode}", "Fifo", [])
        if with_config:
            (emule.root / "config").mkdir()
            (emule.root / "preferences.ini").rename(emule.root / "config" / "preferences.ini")
        for name in ("preferences.ini", "onlinesig.dat"):
            (emule.root / name).unlink(missing_ok=True)
            os.mkfifo(emule.root / name)
        config = work / f"fifo{mode}.ini"
        emule_fixture.write_config(config, "tolvane@sender.test", "user@example.test", 1,
                                   emule.root)
        code, output = run([tolvane, mode, "--config", str(config)], env)
        for fifo in ("onlinesig.dat", "preferences.ini"):
            check(str(emule.root / fifo) in output,
                  f"{mode} (exit {code}) did not name the FIFO {fifo}:\n{output}")
            check((emule.root / fifo).is_fifo(), f"{mode} replaced the FIFO {fifo}")


def namespace_prefix():
    """The unshare words that give a run a mount namespace of its own, or None."""
    for words in (["unshare", "--mount", "--propagation", "private"],
                  ["unshare", "--user", "--map-root-user", "--mount", "--propagation", "private"]):
        if shutil.which(words[0]) is None:
            return None
        probe = subprocess.run(words + ["true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return words
    return None


def read_only_mount(tolvane, work, env):
    prefix = namespace_prefix()
    if prefix is None:
        print("SKIPPED (read-only mount): no mount namespace can be made here")
        return not IN_CI
    if Controller is None:
        print("SKIPPED (read-only mount): python3-aiosmtpd is missing")
        return not IN_CI
    emule = emule_fixture.write_emule_dir(work / "ro-emule", "Lectura",
                                          emule_fixture.standard_downloads()[:1])
    settings = (emule.root / "preferences.ini").read_bytes()
    check(b"OnlineSignature" not in settings, "the fixture has the signature set already")
    port = free_port()
    config = work / "ro-config.ini"
    emule_fixture.write_config(config, "tolvane@sender.test", "user@example.test", 1, emule.root)
    with config.open("a", encoding="utf-8") as out:
        out.write(f"serveur=127.0.0.1\nport={port}\nsecurite=aucune\n")
    sink = Sink()
    controller = Controller(sink, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        script = ('mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && '
                  'exec "$2" --once --config "$3"')
        code, output = run(prefix + ["sh", "-c", script, "sh", str(emule.root), tolvane,
                                     str(config)], env)
    finally:
        controller.stop()
    check(code == 0, f"--once exit {code} with eMule's directory read-only:\n{output}")
    check(len(sink.accepted) == 1, f"{len(sink.accepted)} mails accepted:\n{output}")
    check(b"Lectura" in sink.accepted[0], "the mail is not the report")
    check(str(emule.root / "preferences.ini") in output,
          f"no warning names the settings file:\n{output}")
    check((emule.root / "preferences.ini").read_bytes() == settings, "the settings file changed")
    return True


def main():
    tolvane = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tolvane-emule-files-") as name:
        work = Path(name)
        env = dict(os.environ, XDG_STATE_HOME=str(work / "state"), LC_ALL="C.UTF-8")
        odd_files(tolvane, work, env)
        if not read_only_mount(tolvane, work, env):
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
