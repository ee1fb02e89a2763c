#!/usr/bin/python3
"""End to end: the submission password in a real Secret Service keyring.

A private D-Bus session (dbus-run-session) runs gnome-keyring-daemon, unlocked with a test
password, in a HOME of the test's own. `tolvane --set-password` stores the password there
(checked with secret-tool), config.ini keeps no copy, and `--once` then logs in with it to a
STARTTLS + AUTH server on loopback (aiosmtpd, certificates made here with openssl). Without a
reachable keyring the password goes to config.ini, made 0600.

Usage: keyring_test.py PATH_TO_TOLVANE
Without the tools it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402

PEER = HERE.parent / "fakes" / "tls_smtp_peer.py"
IN_PRIVATE_KEYRING = HERE.parent / "support" / "in_private_keyring.sh"
SKIPPED = 77
USER = "moi@example.org"
PASSWORD = "clé secrète ü 7"
TOOLS = ["dbus-run-session", "dbus-send", "gnome-keyring-daemon", "secret-tool", "openssl"]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def make_certificates(directory):
    """A CA of the test's own and a server certificate for 127.0.0.1 signed by it."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Tolvane Test CA", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    (directory / "san.ext").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")


def write_config(work, port, server="127.0.0.1"):
    emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                          emule_fixture.standard_downloads()[:1])
    config = work / "config.ini"
    emule_fixture.write_config(config, "tolvane@sender.test", "user@example.test", 5,
                               emule.root)
    with config.open("a", encoding="utf-8") as out:
        out.write(f"serveur={server}\nport={port}\nsecurite=starttls\n"
                  f"utilisateur={USER}\nac={work / 'ca.pem'}\n")
    config.chmod(0o600)
    return config


class Peer:
    def __init__(self, work, port):
        self.dir = work / "received"
        self.dir.mkdir()
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(PEER), str(self.dir), str(port), "starttls",
             "--cert", str(work / "server.pem"), "--key", str(work / "server.key"),
             "--user", USER, "--password", PASSWORD],
            cwd=str(PEER.parent), stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise AssertionError("the test SMTP server did not start")

    def messages(self):
        return sorted(self.dir.glob("msg*.eml"))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def in_keyring_session(script, env):
    """Runs a shell script inside a private D-Bus session with an unlocked keyring."""
    return subprocess.run(["dbus-run-session", "--", "sh", str(IN_PRIVATE_KEYRING), "sh", "-c",
                           script], env=env, capture_output=True, text=True, timeout=120)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_keyring(tolvane, work, env):
    port = free_port()
    config = write_config(work, port)
    peer = Peer(work, port)
    try:
        script = (f'printf "%s\\n" "$PW" | "{tolvane}" --set-password --config "{config}" && '
                  f'secret-tool lookup server tolvane user "{USER}@127.0.0.1" > "{work}/lookup" && '
                  f'"{tolvane}" --once --verbose --config "{config}"')
        run = in_keyring_session(script, dict(env, PW=PASSWORD))
        output = run.stdout + run.stderr
        check(run.returncode == 0, f"set-password + --once failed ({run.returncode}):\n{output}")
        check("llavero" in output, "--set-password did not say it used the keyring:\n" + output)
        check((work / "lookup").read_text(encoding="utf-8") == PASSWORD,
              "secret-tool did not find the password in the keyring")
        check("motdepasse" not in config.read_text(encoding="utf-8"),
              "config.ini still holds the motdepasse key")
        check(PASSWORD not in config.read_text(encoding="utf-8"), "the password is in config.ini")
        check(PASSWORD not in output, "the password appeared in the program's output")
        # --once logs in with the password the keyring holds.
        check(len(peer.messages()) == 1, "the server received no mail")
        log = (peer.dir / "commands.log").read_text(encoding="utf-8")
        check(f"AUTH PLAIN {USER}" in log, "no AUTH PLAIN with the stored password:\n" + log)
    finally:
        peer.stop()


def scenario_spelled_server(tolvane, work, env):
    """The password stored for serveur=[127.0.0.1] is the one --once looks for."""
    port = free_port()
    config = write_config(work, port, server="[127.0.0.1]")
    peer = Peer(work, port)
    try:
        script = (f'printf "%s\\n" "$PW" | "{tolvane}" --set-password --config "{config}" && '
                  f'"{tolvane}" --once --config "{config}"')
        run = in_keyring_session(script, dict(env, PW=PASSWORD))
        output = run.stdout + run.stderr
        check(run.returncode == 0, f"set-password + --once failed ({run.returncode}):\n{output}")
        check(len(peer.messages()) == 1, "the server received no mail:\n" + output)
    finally:
        peer.stop()


def scenario_entry_under_the_typed_server_moves(tolvane, work, env):
    """An entry stored by older versions under the server as typed is used and moved."""
    port = free_port()
    config = write_config(work, port, server=" [127.0.0.1] ")
    peer = Peer(work, port)
    attributes = "xdg:schema org.qt.keychain server tolvane type plaintext"
    try:
        script = (f'printf %s "$PW" | secret-tool store --label=tolvane {attributes} '
                  f'user "{USER}@[127.0.0.1]" && '
                  f'"{tolvane}" --once --config "{config}" && '
                  f'secret-tool lookup server tolvane user "{USER}@127.0.0.1" > "{work}/new"; '
                  f'secret-tool lookup server tolvane user "{USER}@[127.0.0.1]" > "{work}/old"; '
                  'true')
        run = in_keyring_session(script, dict(env, PW=PASSWORD))
        output = run.stdout + run.stderr
        check(run.returncode == 0, f"--once failed ({run.returncode}):\n{output}")
        check(len(peer.messages()) == 1, "the server received no mail:\n" + output)
        check((work / "new").read_text(encoding="utf-8") == PASSWORD,
              "the entry was not moved to the parsed key:\n" + output)
        check((work / "old").read_text(encoding="utf-8") == "",
              "the entry under the typed key is still there")
        check(f"{USER}@[127.0.0.1]" in output and f"{USER}@127.0.0.1" in output,
              "the move was not logged:\n" + output)
    finally:
        peer.stop()


def scenario_no_keyring(tolvane, work, env):
    config = write_config(work, free_port())
    config.chmod(0o644)
    bare = {k: v for k, v in env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    bare["DISPLAY"] = ""
    run = subprocess.run([tolvane, "--set-password", "--config", str(config)],
                         input=PASSWORD + "\n", env=bare, capture_output=True, text=True,
                         timeout=60)
    output = run.stdout + run.stderr
    check(run.returncode == 0, f"--set-password without a keyring failed:\n{output}")
    check(str(config) in output, "it did not say which file holds the password:\n" + output)
    mode = stat.S_IMODE(config.stat().st_mode)
    check(mode == 0o600, f"config.ini is mode {mode:o}, not 600")
    check(f"motdepasse={PASSWORD}" in config.read_text(encoding="utf-8"),
          "the password is not in config.ini")


def scenario_needs_server_and_user(tolvane, work, env):
    config = work / "config.ini"
    config.write_text("[config]\nexpediteur=a@b.test\n", encoding="utf-8")
    run = subprocess.run([tolvane, "--set-password", "--config", str(config)],
                         input=PASSWORD + "\n", env=env, capture_output=True, text=True,
                         timeout=60)
    check(run.returncode == 1, f"exit {run.returncode}, expected 1")
    check("serveur" in run.stderr and "utilisateur" in run.stderr,
          "the error does not name the missing keys:\n" + run.stderr)
    check(PASSWORD not in config.read_text(encoding="utf-8"), "a password was stored anyway")


def main():
    tolvane = sys.argv[1]
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        message = "SKIPPED: missing " + ", ".join(missing)
        print(message)
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    scenarios = [scenario_keyring, scenario_spelled_server,
                 scenario_entry_under_the_typed_server_moves, scenario_no_keyring,
                 scenario_needs_server_and_user]
    failed = 0
    for scenario in scenarios:
        with tempfile.TemporaryDirectory(prefix="tolvane-keyring-") as name:
            work = Path(name)
            make_certificates(work)
            home = work / "home"
            home.mkdir()
            env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(home / ".local/share"), LC_ALL="C.UTF-8")
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            try:
                scenario(tolvane, work, env)
                print(f"PASS {scenario.__name__}")
            except Exception:
                failed += 1
                print(f"FAIL {scenario.__name__}")
                traceback.print_exc()
    print(f"{len(scenarios) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
