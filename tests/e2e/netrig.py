"""A private network for whole-program runs: a network namespace with its own resolv.conf,
dnsmasq on port 53 and SMTP servers on port 25 of loopback addresses, all started and
stopped by PID. Needs root and a working `ip netns`.

Everything created here is removed by Rig.close(), which runs from the `with` block, from
atexit, and on SIGTERM/SIGINT; children also get SIGTERM if this process dies (PDEATHSIG).
"""

import atexit
import ctypes
import json
import os
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import traceback
from pathlib import Path

PYTHON = "/usr/bin/python3"  # the interpreter that has aiosmtpd
DNSMASQ = "/usr/sbin/dnsmasq"
HERE = Path(__file__).resolve().parent

_libc = ctypes.CDLL(None, use_errno=True)
_CLONE_NEWNET = 0x40000000
_PR_SET_PDEATHSIG = 1


# The exit status by which a test tells ctest that it was skipped (SKIP_RETURN_CODE).
SKIP_EXIT = 77


class RigError(Exception):
    pass


def skip_or_fail(what, reason):
    """The outcome of a test that cannot run here: skipped (SKIP_EXIT) on a developer's
    machine, a failure under CI=true, where everything it needs must be there. Prints the
    summary line either way."""
    if os.environ.get("CI") == "true":
        print("FAIL: %s cannot run in CI: %s" % (what, reason))
        print("0 passed, 1 failed")
        return 1
    print("SKIPPED: %s needs root and ip netns (%s)" % (what, reason))
    print("0 passed, 0 failed, 1 skipped")
    return SKIP_EXIT


def rig_unavailable(what, tools=(DNSMASQ, PYTHON)):
    """The exit status of a test that cannot run here (see skip_or_fail), or None when it can;
    then the cleanup handlers are in place and namespaces left by a killed run are gone."""
    usable, reason = netns_usable()
    if not usable:
        return skip_or_fail(what, reason)
    missing = [t for t in tools if not os.access(t, os.X_OK)]
    if missing:
        return skip_or_fail(what, "missing " + ", ".join(missing))
    install_cleanup_handlers()
    remove_stale_namespaces()
    return None


class CheckFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def print_logs(workdir):
    for log in sorted(workdir.glob("*.log")):
        text = log.read_bytes().decode("utf-8", "replace").splitlines()
        print("    --- %s (last lines)" % log.name)
        for line in text[-15:]:
            print("    " + line)


def run_scenario(name, root, body):
    """Runs body(rig, workdir) in a rig of its own under root/name; prints PASS or FAIL (with
    the rig's logs) and returns whether it passed."""
    workdir = root / name
    workdir.mkdir(parents=True)
    began = time.monotonic()
    try:
        with Rig(workdir) as rig:
            body(rig, workdir)
        print("PASS %s (%.1f s)" % (name, time.monotonic() - began), flush=True)
        return True
    except CheckFailed as e:
        print("FAIL %s: %s" % (name, e), flush=True)
    except Exception:
        print("FAIL %s: error in the rig\n%s" % (name, traceback.format_exc()), flush=True)
    print_logs(workdir)
    return False


def run_scenarios(names, run_one, root, keep):
    """run_one(name) for each name, then the rigs closed and root removed unless a scenario
    failed or keep is set. Prints the summary line; returns the exit status."""
    passed = failed = 0
    try:
        for name in names:
            if run_one(name):
                passed += 1
            else:
                failed += 1
    finally:
        Rig.close_all()
        if failed == 0 and not keep:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("work directory kept: %s" % root)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def netns_usable():
    """(True, "") when this process can make network namespaces, else (False, reason)."""
    if os.geteuid() != 0:
        return False, "not running as root"
    if shutil.which("ip") is None:
        return False, "the ip command (iproute2) is missing"
    probe = "tolv-probe-%d-%s" % (os.getpid(), secrets.token_hex(3))
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        return False, "ip netns add failed: " + made.stderr.strip()
    subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return True, ""


def remove_stale_namespaces():
    """Namespaces (and /etc/netns entries) left by an earlier run that was killed outright;
    their processes already got SIGTERM through PDEATHSIG. Only names made by this rig, whose
    owner PID is gone, are touched."""
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    for line in listed.splitlines():
        name = line.split()[0] if line.split() else ""
        parts = name.split("-")
        if len(parts) == 4 and parts[:2] == ["tolv", "e2e"] and parts[2].isdigit():
            if not os.path.exists("/proc/" + parts[2]):
                subprocess.run(["ip", "netns", "del", name], capture_output=True)
                shutil.rmtree(Path("/etc/netns") / name, ignore_errors=True)


def dns_query_packet(name, qtype=1, query_id=0x4242):
    packet = struct.pack(">HHHHHH", query_id, 0x0100, 1, 0, 0, 0)
    for label in name.strip(".").split("."):
        packet += bytes([len(label)]) + label.encode()
    return packet + b"\x00" + struct.pack(">HH", qtype, 1)


# Keeps the helper a plain script: a UDP+TCP listener on port 53 that never answers.
_SILENT_DNS = r"""
import socket, sys, time
addr = sys.argv[1]
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind((addr, 53))
t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); t.bind((addr, 53)); t.listen(8)
t.setblocking(False)
held = []
while True:
    u.settimeout(0.2)
    try:
        u.recvfrom(4096)
    except socket.timeout:
        pass
    try:
        held.append(t.accept()[0])
    except BlockingIOError:
        pass
"""

# An SMTP server that refuses service in its greeting (554) and otherwise only says goodbye.
_REFUSING_SMTP = r"""
import asyncio, sys
async def serve(reader, writer):
    writer.write(b"554 5.3.2 No service for you\r\n")
    await writer.drain()
    while line := await reader.readline():
        if line.strip().upper() == b"QUIT":
            writer.write(b"221 2.0.0 Bye\r\n"); await writer.drain(); break
        writer.write(b"503 5.5.1 No service\r\n"); await writer.drain()
    writer.close()
async def main():
    server = await asyncio.start_server(serve, sys.argv[1], int(sys.argv[2]))
    async with server:
        await server.serve_forever()
asyncio.run(main())
"""


class Process:
    """A child started inside the namespace; stopped by its PID only."""

    def __init__(self, rig, label, argv, env=None, log_path=None, stdout=None, stderr=None):
        self.label = label
        self.log_path = log_path
        self._log = open(log_path, "wb") if log_path else None
        # Each rig keeps its own program state (outbox, history): mail left by one test must
        # never reach the next one's server.
        env = dict(os.environ if env is None else env)
        env.setdefault("XDG_STATE_HOME", str(rig.workdir / "state"))
        full = ["ip", "netns", "exec", rig.name] + [str(a) for a in argv]
        # The program keeps a history of its reports in $XDG_STATE_HOME: each rig has its own,
        # unless the caller chose one, so that no run sees another's or the user's.
        env = dict(os.environ if env is None else env)
        if env.get("XDG_STATE_HOME") == os.environ.get("XDG_STATE_HOME"):
            env["XDG_STATE_HOME"] = str(rig.workdir / "state")
        self.popen = subprocess.Popen(full, env=env, stdin=subprocess.DEVNULL,
                                      stdout=stdout if stdout is not None else (self._log or subprocess.DEVNULL),
                                      stderr=stderr if stderr is not None else (self._log or subprocess.DEVNULL),
                                      preexec_fn=_die_with_parent)
        self.pid = self.popen.pid
        rig._processes.append(self)

    def alive(self):
        return self.popen.poll() is None

    def stop(self, grace=3.0):
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                os.kill(self.pid, signal.SIGKILL)
                self.popen.wait()
        if self._log:
            self._log.close()
            self._log = None

    def log_tail(self, lines=20):
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        text = Path(self.log_path).read_bytes().decode("utf-8", "replace")
        return "\n".join(text.splitlines()[-lines:])


class SmtpServer:
    """aiosmtpd with our saving handler, one directory per server."""

    def __init__(self, rig, addr, port=25, size=None):
        self.addr, self.port = addr, port
        self.directory = rig.workdir / ("smtp-%s-%d" % (addr, port))
        self.directory.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ, PYTHONPATH=str(HERE))
        self.process = Process(rig, "smtp %s" % addr,
                               [PYTHON, "-m", "aiosmtpd", "-n", "-l", "%s:%d" % (addr, port),
                                *(["-s", str(size)] if size else []),
                                "-c", "smtp_saving_handler.SavingHandler", self.directory],
                               env=env, log_path=rig.workdir / ("smtp-%s-%d.log" % (addr, port)))
        rig.wait_tcp(addr, port, self.process)

    def refuse_recipients(self, refuse):
        flag = self.directory / "refuse_rcpt"
        if refuse:
            flag.write_text("550\n")
        elif flag.exists():
            flag.unlink()

    def messages(self):
        """[(facts dict, raw bytes)] in arrival order."""
        out = []
        for facts_path in sorted(self.directory.glob("*.json")):
            facts = json.loads(facts_path.read_text())
            out.append((facts, facts_path.with_suffix(".eml").read_bytes()))
        return out

    def wait_messages(self, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.messages()) >= count:
                return True
            time.sleep(0.05)
        return len(self.messages()) >= count

    def stop(self):
        self.process.stop()


class Rig:
    _open_rigs = []

    def __init__(self, workdir):
        self.name = "tolv-e2e-%d-%s" % (os.getpid(), secrets.token_hex(3))
        self.workdir = Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self._processes = []
        self._netns_made = False
        self._etc_dir = Path("/etc/netns") / self.name
        self.dns = None

    # --- lifetime -------------------------------------------------------------------------
    def __enter__(self):
        Rig._open_rigs.append(self)
        self._run(["ip", "netns", "add", self.name])
        self._netns_made = True
        self._run(["ip", "-n", self.name, "link", "set", "lo", "up"])
        self._etc_dir.mkdir(parents=True, exist_ok=True)
        (self._etc_dir / "resolv.conf").write_text("nameserver 127.0.0.1\n")
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for p in reversed(self._processes):
            try:
                p.stop()
            except Exception as e:  # keep cleaning up whatever fails
                print("cleanup: stopping %s (pid %d): %s" % (p.label, p.pid, e), file=sys.stderr)
        self._processes.clear()
        if self._netns_made:
            subprocess.run(["ip", "netns", "del", self.name], capture_output=True)
            self._netns_made = False
        if self._etc_dir.exists():
            shutil.rmtree(self._etc_dir, ignore_errors=True)
            try:
                self._etc_dir.parent.rmdir()  # only when no other run uses /etc/netns
            except OSError:
                pass
        if self in Rig._open_rigs:
            Rig._open_rigs.remove(self)

    @classmethod
    def close_all(cls):
        for rig in list(cls._open_rigs):
            rig.close()

    @staticmethod
    def _run(argv):
        done = subprocess.run(argv, capture_output=True, text=True)
        if done.returncode != 0:
            raise RigError("%s failed: %s" % (" ".join(argv), done.stderr.strip()))

    # --- inside the namespace --------------------------------------------------------------
    def in_netns(self, fn):
        """Runs fn() on a fresh thread that has joined the namespace; returns its result."""
        box = {}

        def body():
            try:
                fd = os.open("/run/netns/" + self.name, os.O_RDONLY)
                try:
                    if _libc.setns(fd, _CLONE_NEWNET) != 0:
                        raise OSError(ctypes.get_errno(), "setns")
                finally:
                    os.close(fd)
                box["value"] = fn()
            except BaseException as e:
                box["error"] = e

        thread = threading.Thread(target=body)
        thread.start()
        thread.join()
        if "error" in box:
            raise box["error"]
        return box.get("value")

    def start(self, label, argv, env=None, log_name=None, stdout=None, stderr=None):
        log_path = self.workdir / log_name if log_name else None
        return Process(self, label, argv, env=env, log_path=log_path, stdout=stdout, stderr=stderr)

    def run(self, argv, timeout, env=None):
        """Runs a command inside the namespace; returns (returncode, stdout bytes, stderr bytes,
        seconds). A command still running at the timeout is killed (by PID) and gives rc None."""
        proc = self.start("command", argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        began = time.monotonic()
        try:
            out, err = proc.popen.communicate(timeout=timeout)
            rc = proc.popen.returncode
        except subprocess.TimeoutExpired:
            proc.stop(grace=1.0)
            out, err = proc.popen.communicate()
            rc = None
        self._processes.remove(proc)
        return rc, out, err, time.monotonic() - began

    def wait_tcp(self, addr, port, process, timeout=10.0):
        def probe():
            with socket.create_connection((addr, port), timeout=0.5):
                return True

        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not process.alive():
                raise RigError("%s exited early:\n%s" % (process.label, process.log_tail()))
            try:
                if self.in_netns(probe):
                    return
            except OSError:
                time.sleep(0.05)
        raise RigError("%s did not listen on %s:%d:\n%s"
                       % (process.label, addr, port, process.log_tail()))

    def wait_dns(self, process, name, timeout=10.0):
        def probe():
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                s.settimeout(0.3)
                s.sendto(dns_query_packet(name), ("127.0.0.1", 53))
                return len(s.recvfrom(4096)[0]) > 12

        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not process.alive():
                raise RigError("dnsmasq exited early:\n" + process.log_tail())
            try:
                if self.in_netns(probe):
                    return
            except OSError:
                time.sleep(0.05)
        raise RigError("dnsmasq did not answer:\n" + process.log_tail())

    # --- servers -----------------------------------------------------------------------------
    def start_dns(self, records):
        """dnsmasq on 127.0.0.1:53 answering only from `records` (dnsmasq options such as
        --mx-host=... and --host-record=...). Everything under .test is local: names without
        data are NXDOMAIN, other types of a known name are NODATA (so "no MX" is a real empty
        answer, not a refusal). Replaces a running one."""
        self.stop_dns()
        argv = [DNSMASQ, "--no-daemon", "--conf-file=/dev/null", "--pid-file=", "--user=root",
                "--no-resolv", "--no-hosts", "--port=53", "--listen-address=127.0.0.1",
                "--bind-interfaces", "--local=/test/", "--log-queries", "--log-facility=-"]
        self.dns = self.start("dnsmasq", argv + list(records), log_name="dnsmasq.log")
        self.wait_dns(self.dns, "probe.test")
        return self.dns

    def start_silent_dns(self):
        """Something on port 53 that takes every query and never answers."""
        self.stop_dns()
        self.dns = self.start("silent dns", [PYTHON, "-c", _SILENT_DNS, "127.0.0.1"],
                              log_name="silent-dns.log")
        self.wait_tcp("127.0.0.1", 53, self.dns)
        return self.dns

    def stop_dns(self):
        if self.dns is not None:
            self.dns.stop()
            self._processes.remove(self.dns)
            self.dns = None

    def start_smtp(self, addr, port=25, size=None):
        """aiosmtpd; with size, it offers SIZE and refuses larger mail (552)."""
        return SmtpServer(self, addr, port, size)

    def start_refusing_smtp(self, addr, port=25):
        proc = self.start("refusing smtp %s" % addr, [PYTHON, "-c", _REFUSING_SMTP, addr, port],
                          log_name="refusing-smtp-%s.log" % addr)
        self.wait_tcp(addr, port, proc)
        return proc


def mx(domain, host, preference):
    return "--mx-host=%s,%s,%d" % (domain, host, preference)


def host(name, address):
    return "--host-record=%s,%s" % (name, address)


def _on_signal(signum, frame):
    raise SystemExit(128 + signum)


def install_cleanup_handlers():
    atexit.register(Rig.close_all)
    signal.signal(signal.SIGTERM, _on_signal)
    signal.signal(signal.SIGINT, _on_signal)
