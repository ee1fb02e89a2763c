#!/usr/bin/python3
"""End to end: an account without a password, signed in with OAuth 2.

The tests' own authorization server (tests/fakes/oauth_server.py, TLS with a CA made here)
and a submission server that takes only the access token it issued last (tls_smtp_peer.py
--tokens) run on loopback; the program runs in a private D-Bus session with an unlocked
gnome-keyring. `--sign-in` goes through the device authorization grant (pending, then
slow_down, then granted); `--once` then delivers twice, each time with a refresh token the
previous run stored after rotation (the server spends each refresh token on use); with the
consent revoked, `--once` says once to connect the account again and fails. No token or code
handed out appears in any output or in config.ini.

Usage: oauth_test.py PATH_TO_TOLVANE
Without the tools it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402
from keyring_test import free_port, in_keyring_session, make_certificates  # noqa: E402

FAKES = HERE.parent / "fakes"
SKIPPED = 77
USER = "moi@example.org"
CLIENT = "tolvane-test-client"
TOOLS = ["dbus-run-session", "dbus-send", "gnome-keyring-daemon", "openssl"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for_port(port, process, what):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError(what + " ended: " + process.stderr.read().decode())
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise AssertionError(what + " did not start")


def start(args, port, what):
    process = subprocess.Popen(["/usr/bin/python3", *args], cwd=str(FAKES),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wait_for_port(port, process, what)
    return process


def write_config(work, smtp_port, auth_port):
    emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                          emule_fixture.standard_downloads()[:1])
    config = work / "config.ini"
    emule_fixture.write_config(config, USER, "user@example.test", 5, emule.root)
    base = f"https://127.0.0.1:{auth_port}"
    with config.open("a", encoding="utf-8") as out:
        out.write(f"auth=oauth2\noauth=autre\noauth_client={CLIENT}\n"
                  f"oauth_jeton={base}/token\noauth_appareil={base}/devicecode\n"
                  f"oauth_autorisation={base}/authorize\n"
                  f"serveur=127.0.0.1\nport={smtp_port}\nsecurite=starttls\n"
                  f"utilisateur={USER}\nac={work / 'ca.pem'}\n")
    return config


def scenario_sign_in_then_mail(tolvane, work, env):
    make_certificates(work)
    auth_dir, received = work / "auth", work / "received"
    auth_dir.mkdir()
    received.mkdir()
    auth_port, smtp_port = free_port(), free_port()
    cert = ["--cert", str(work / "server.pem"), "--key", str(work / "server.key")]
    auth = start(["oauth_server.py", "--port", str(auth_port), *cert, "--client", CLIENT,
                  "--dir", str(auth_dir), "--device", "authorization_pending,slow_down,ok"],
                 auth_port, "the authorization server")
    smtp = start(["tls_smtp_peer.py", str(received), str(smtp_port), "starttls", *cert,
                  "--user", USER, "--password", "unused", "--tokens", str(auth_dir / "tokens")],
                 smtp_port, "the submission server")
    config = write_config(work, smtp_port, auth_port)
    try:
        out = work / "out"
        script = (f'"{tolvane}" --sign-in --config "{config}" > "{out}.signin" 2>&1; '
                  f'echo $? > "{out}.signin.rc"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once1" 2>&1; '
                  f'echo $? > "{out}.once1.rc"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once2" 2>&1; '
                  f'echo $? > "{out}.once2.rc"; '
                  f'touch "{auth_dir}/revoke"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once3" 2>&1; '
                  f'echo $? > "{out}.once3.rc"')
        run = in_keyring_session(script, env)
        check(run.returncode == 0, "the keyring session failed:\n" + run.stdout + run.stderr)
        outputs = {name: (work / f"out.{name}").read_text(encoding="utf-8", errors="replace")
                   for name in ("signin", "once1", "once2", "once3")}
        status = {name: (work / f"out.{name}.rc").read_text().strip() for name in outputs}
        check(status["signin"] == "0", "--sign-in failed:\n" + outputs["signin"])
        check("WDJB-MJHT" in outputs["signin"] and "https://127.0.0.1/device" in outputs["signin"],
              "--sign-in did not print the address and the code:\n" + outputs["signin"])
        check("llavero" in outputs["signin"], "--sign-in did not say it used the keyring:\n"
              + outputs["signin"])
        events = (auth_dir / "events.jsonl").read_text()
        check(events.count('"answer": "slow_down"') == 1 and
              events.count('"answer": "authorization_pending"') == 1,
              "the device grant was not polled through pending and slow_down:\n" + events)
        for name in ("once1", "once2"):
            check(status[name] == "0", f"--once ({name}) failed:\n" + outputs[name])
        commands = (received / "commands.log").read_text()
        check(commands.count(f"AUTH OAUTHBEARER {USER} token=current") == 2,
              "the server did not get the current token twice:\n" + commands)
        check(len(list(received.glob("msg*.eml"))) == 2, "the server did not receive two mails")
        # Each run spent the refresh token the previous one stored: rotation was kept.
        refreshes = [json.loads(line) for line in events.splitlines()]
        check(sum(1 for e in refreshes if e["grant"] == "refresh_token" and e["answer"] == "ok") == 2,
              "two refreshes were expected:\n" + events)
        check(status["once3"] == "1", "--once with a revoked consent did not fail:\n"
              + outputs["once3"])
        check(outputs["once3"].count("Vuelva a conectar la cuenta con tolvane --sign-in") == 1,
              "the revoked consent was not told once:\n" + outputs["once3"])
        check("invalid_grant" in outputs["once3"], "the provider's reason is missing:\n"
              + outputs["once3"])
        check(len(list(received.glob("msg*.eml"))) == 2, "a mail went with a revoked consent")
        # No secret anywhere a user or another program can read.
        handed_out = [line for line in (auth_dir / "secrets").read_text().split() if line]
        check(len(handed_out) >= 5, "the authorization server handed out too little")
        places = dict(outputs, config=config.read_text(encoding="utf-8"))
        for secret in handed_out:
            for place, text in places.items():
                check(secret not in text, f"a token or code appears in {place}")
        check("oauth_renouvellement" not in places["config"], "config.ini holds the refresh token")
    finally:
        for process in (auth, smtp):
            process.terminate()
            process.wait(timeout=10)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tolvane = os.path.abspath(sys.argv[1])
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        if os.environ.get("CI") == "true":
            print("FAILED: missing tools: " + ", ".join(missing))
            return 1
        print("SKIPPED: missing tools: " + ", ".join(missing))
        return SKIPPED
    passed = failed = 0
    for scenario in (scenario_sign_in_then_mail,):
        with tempfile.TemporaryDirectory(prefix="tolvane-oauth-") as directory:
            work = Path(directory)
            home = work / "home"
            home.mkdir()
            env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_STATE_HOME=str(home / ".local/state"),
                       XDG_DATA_HOME=str(home / ".local/share"), LANG="C.UTF-8")
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            try:
                scenario(tolvane, work, env)
                print("PASS", scenario.__name__)
                passed += 1
            except Exception:
                print("FAIL", scenario.__name__)
                traceback.print_exc()
                failed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
