#!/usr/bin/python3
"""End to end: one program at a time polls or sends with one config.ini.

Two programs on one settings file mailed every report twice and shared the outbox and the
history. Here the first one polls and every later one refuses, saying which process holds the
file: a second --headless at once with exit status 3, --once after waiting a few seconds,
the window (started as the session's autostart does, --tray) with status 0 and without
showing anything; --report, which only reads, still runs. A program killed with SIGKILL
leaves its lock behind, and the next start takes it over. The other way round, a window that
resumed its polling keeps --headless out.

Usage: one_instance_test.py PATH_TO_TOLVANE_NOX (the window build comes from
TOLVANE_WINDOW_BUILD, else beside it).
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402

ANOTHER_INSTANCE = 3


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Setup:
    def __init__(self, work):
        emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                              emule_fixture.standard_downloads()[:1])
        self.config = work / "config.ini"
        emule_fixture.write_config(self.config, "me@example.org", "you@example.net", 30,
                                   emule.root)
        self.env = dict(os.environ, HOME=str(work), XDG_CONFIG_HOME=str(work / "config"),
                        XDG_STATE_HOME=str(work / "state"), XDG_RUNTIME_DIR=str(work),
                        LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen")
        self.work = work

    def start(self, program, *args):
        log = open(self.work / f"log{time.monotonic_ns()}", "w+")
        proc = subprocess.Popen([str(program), "--config", str(self.config), *args],
                                env=self.env, stdout=log, stderr=subprocess.STDOUT)
        proc.log = log
        return proc

    def run(self, program, *args, timeout=30):
        started = time.monotonic()
        run = subprocess.run([str(program), "--config", str(self.config), *args], env=self.env,
                             capture_output=True, text=True, timeout=timeout)
        return run, time.monotonic() - started


def log_of(proc):
    proc.log.flush()
    proc.log.seek(0)
    return proc.log.read()


def polls(proc):
    return "30 minuto" in log_of(proc)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        proc.wait(15)


def scenario_one_headless_polls_and_the_others_refuse(nox, window, work):
    setup = Setup(work)
    first = setup.start(nox, "--headless")
    try:
        check(wait_until(lambda: polls(first), 10), "the first --headless does not poll:\n" +
              log_of(first))
        second, _ = setup.run(nox, "--headless")
        check(second.returncode == ANOTHER_INSTANCE,
              f"a second --headless: exit {second.returncode}\n{second.stderr}")
        check(f"proceso {first.pid}" in second.stderr and str(setup.config) in second.stderr,
              "the refusal names neither the process nor the file:\n" + second.stderr)
        once, waited = setup.run(nox, "--once")
        check(once.returncode == ANOTHER_INSTANCE, f"--once: exit {once.returncode}\n{once.stderr}")
        check(3 <= waited < 15, f"--once gave up after {waited:.1f} s, not a few seconds")
        report, _ = setup.run(nox, "--report")
        check(report.returncode == 0 and "<html" in report.stdout.lower(),
              f"--report, which only reads, did not run:\n{report.stderr}")
        shown, _ = setup.run(window, "--tray")
        check(shown.returncode == 0, f"the window: exit {shown.returncode}\n{shown.stderr}")
        check(f"proceso {first.pid}" in shown.stderr and "no se abre" in shown.stderr,
              "the window did not say that another program polls:\n" + shown.stderr)
        check(first.poll() is None, "the first program ended")
    finally:
        stop(first)
    check(first.returncode == 0, f"the first program stopped with {first.returncode}")


def scenario_a_killed_programs_lock_is_taken_over(nox, _window, work):
    setup = Setup(work)
    first = setup.start(nox, "--headless")
    check(wait_until(lambda: polls(first), 10), "the first --headless does not poll")
    first.kill()
    first.wait(10)
    locks = list((work / "state" / "tolvane").glob("*.lock"))
    check(locks, "no lock file is left behind by SIGKILL: the case is not tried")
    second = setup.start(nox, "--headless")
    try:
        check(wait_until(lambda: polls(second), 10),
              "the lock of a killed program was not taken over:\n" + log_of(second))
    finally:
        stop(second)


def scenario_a_polling_window_keeps_headless_out(nox, window, work):
    setup = Setup(work)
    with setup.config.open("a", encoding="utf-8") as text:
        text.write("actif=1\n")  # the window resumes its polling at start
    shown = setup.start(window)
    try:
        # The lock file is there while its holder holds it (the window's start only probes it).
        check(wait_until(lambda: list((work / "state" / "tolvane").glob("poll-*.lock")), 20),
              "the window did not start polling:\n" + log_of(shown))
        refused = setup.start(nox, "--headless")
        try:
            refused.wait(10)
        except subprocess.TimeoutExpired:
            pass
        stop(refused)
        check(refused.returncode == ANOTHER_INSTANCE,
              f"--headless beside a polling window: exit {refused.returncode}\n" +
              log_of(refused))
        check(f"proceso {shown.pid}" in log_of(refused), log_of(refused))
    finally:
        stop(shown)


def main():
    nox = Path(sys.argv[1])
    window = Path(os.environ.get("TOLVANE_WINDOW_BUILD", nox.parent / "tolvane"))
    scenarios = [scenario_one_headless_polls_and_the_others_refuse,
                 scenario_a_killed_programs_lock_is_taken_over,
                 scenario_a_polling_window_keeps_headless_out]
    failed = 0
    for scenario in scenarios:
        with tempfile.TemporaryDirectory(prefix="tolvane-instance-") as name:
            try:
                scenario(nox, window, Path(name))
                print(f"PASS {scenario.__name__}")
            except Exception:
                failed += 1
                print(f"FAIL {scenario.__name__}")
                traceback.print_exc()
    print(f"{len(scenarios) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
