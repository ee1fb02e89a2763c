#!/usr/bin/python3
"""End to end: an account without a password, signed in with OAuth 2.

The tests' own authorization server (tests/fakes/oauth_server.py, TLS with a CA made here)
and a submission server that takes only the access token it issued last (tls_smtp_peer.py
--tokens) run on loopback; the program runs in a private D-Bus session with an unlocked
gnome-keyring. `--sign-in` goes through the device authorization grant (pending, then
slow_down, then granted); `--once` then delivers twice, each time with a refresh token the
previous run stored after rotation (the server spends each refresh token on use); with the
consent revoked, `--once` says once to connect the account again and fails, and `--headless`
goes on polling, says it once and keeps the reports in the outbox, which go at the next start
after a new sign-in. No token or code handed out appears in any output, the outbox or
config.ini.

Usage: oauth_test.py PATH_TO_TOLVANE
Without the tools it prints SKIPPED and exits 77, unless CI=true, where that is a failure.
"""

import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request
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
        outbox = Path(env["XDG_STATE_HOME"]) / "tolvane" / "outbox"

        def headless(name):
            return (f'TOLVANE_MINUTE_MS=200 "{tolvane}" --headless --config "{config}" '
                    f'> "{out}.{name}" 2>&1 & pid=$!; sleep 4; kill -TERM $pid; wait $pid')
        script = (f'"{tolvane}" --sign-in --config "{config}" > "{out}.signin" 2>&1; '
                  f'echo $? > "{out}.signin.rc"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once1" 2>&1; '
                  f'echo $? > "{out}.once1.rc"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once2" 2>&1; '
                  f'echo $? > "{out}.once2.rc"; '
                  f'cp "{received}/commands.log" "{out}.commands2"; '
                  f'touch "{auth_dir}/revoke"; '
                  f'"{tolvane}" --once --verbose --config "{config}" > "{out}.once3" 2>&1; '
                  f'echo $? > "{out}.once3.rc"; '
                  f'cp "{received}/commands.log" "{out}.commands3"; '
                  f'cp "{auth_dir}/events.jsonl" "{out}.events3"; '
                  # Polling with the consent revoked: cycles go on, told once, mail kept.
                  f'{headless("headless1")}; '
                  f'ls "{outbox}" > "{out}.outbox1"; '
                  f'rm "{auth_dir}/revoke"; '
                  f'"{tolvane}" --sign-in --config "{config}" > "{out}.signin2" 2>&1; '
                  f'{headless("headless2")}; '
                  f'ls "{outbox}" > "{out}.outbox2"')
        run = in_keyring_session(script, env)
        check(run.returncode == 0, "the keyring session failed:\n" + run.stdout + run.stderr)
        outputs = {name: (work / f"out.{name}").read_text(encoding="utf-8", errors="replace")
                   for name in ("signin", "once1", "once2", "once3")}
        status = {name: (work / f"out.{name}.rc").read_text().strip() for name in outputs}
        events = (work / "out.events3").read_text()
        check(status["signin"] == "0", "--sign-in failed:\n" + outputs["signin"])
        check("WDJB-MJHT" in outputs["signin"] and "https://127.0.0.1/device" in outputs["signin"],
              "--sign-in did not print the address and the code:\n" + outputs["signin"])
        check("llavero" in outputs["signin"], "--sign-in did not say it used the keyring:\n"
              + outputs["signin"])
        check(events.count('"answer": "slow_down"') == 1 and
              events.count('"answer": "authorization_pending"') == 1,
              "the device grant was not polled through pending and slow_down:\n" + events)
        for name in ("once1", "once2"):
            check(status[name] == "0", f"--once ({name}) failed:\n" + outputs[name] + events)
        commands = (work / "out.commands2").read_text()
        check(commands.count(f"AUTH OAUTHBEARER {USER} token=current") == 2,
              "the server did not get the current token twice:\n" + commands)
        check(commands.count("MAIL ") == 2, "the server did not receive two mails:\n" + commands)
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
        check((work / "out.commands3").read_text() == commands,
              "the server was reached with a revoked consent")
        polled = (work / "out.headless1").read_text(encoding="utf-8", errors="replace")
        check(polled.count("Vuelva a conectar la cuenta con tolvane --sign-in") == 1,
              "polling did not tell the revoked consent exactly once:\n" + polled)
        check((work / "out.outbox1").read_text().strip() != "",
              "the reports that could not go are not in the outbox:\n" + polled)
        check(sum(1 for e in [json.loads(line) for line in
                              (auth_dir / "events.jsonl").read_text().splitlines()]
                  if e["answer"] == "invalid_grant") == 2,
              "the provider was asked again for a refused refresh token")
        resumed = (work / "out.headless2").read_text(encoding="utf-8", errors="replace")
        check(len(list(received.glob("msg*.eml"))) > 2,
              "the kept mail did not go after the account was connected again:\n" + resumed)
        check((work / "out.outbox2").read_text().strip() == "",
              "the outbox still holds mail after the account was connected again:\n" + resumed)
        outputs.update(headless1=polled, headless2=resumed)
        # No secret anywhere a user or another program can read.
        handed_out = [line for line in (auth_dir / "secrets").read_text().split() if line]
        check(len(handed_out) >= 5, "the authorization server handed out too little")
        places = dict(outputs, config=config.read_text(encoding="utf-8"))
        for stored in outbox.glob("*"):
            places["outbox " + stored.name] = stored.read_text(encoding="utf-8", errors="replace")
        for secret in handed_out:
            for place, text in places.items():
                check(secret not in text, f"a token or code appears in {place}")
        check("oauth_renouvellement" not in places["config"], "config.ini holds the refresh token")
    finally:
        for process in (auth, smtp):
            process.terminate()
            process.wait(timeout=10)


def follow_redirect(address, ca):
    """What a browser does: opens the sign-in address, is redirected to the loopback port, and
    shows the page the program answers there."""
    context = ssl.create_default_context(cafile=str(ca))

    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args, **kwargs):
            return None

    opener = urllib.request.build_opener(NoRedirect, urllib.request.HTTPSHandler(context=context))
    try:
        opener.open(address, timeout=10)
        raise AssertionError("the authorization endpoint did not redirect")
    except urllib.error.HTTPError as redirect:
        check(redirect.code == 302, "the authorization endpoint answered %d" % redirect.code)
        location = redirect.headers["Location"]
    check(location.startswith("http://127.0.0.1:"), "redirected elsewhere: " + location)
    # A request with another state is refused and the listener goes on waiting.
    forged = re.sub(r"state=[^&]*", "state=forged", location)
    try:
        urllib.request.urlopen(forged, timeout=10)
        raise AssertionError("a forged state was accepted")
    except urllib.error.HTTPError as refused:
        check(refused.code == 400, "a forged state got %d" % refused.code)
    with urllib.request.urlopen(location, timeout=20) as page:
        return page.read().decode("utf-8")


def scenario_browser_sign_in_without_keyring(tolvane, work, env):
    """Without a device endpoint (Google's case) --sign-in prints the browser's address and
    waits on a loopback port; without a keyring the refresh token goes to a 0600 config.ini."""
    make_certificates(work)
    auth_dir = work / "auth"
    auth_dir.mkdir()
    auth_port = free_port()
    cert = ["--cert", str(work / "server.pem"), "--key", str(work / "server.key")]
    auth = start(["oauth_server.py", "--port", str(auth_port), *cert, "--client", CLIENT,
                  "--dir", str(auth_dir)], auth_port, "the authorization server")
    config = write_config(work, free_port(), auth_port)
    text = config.read_text(encoding="utf-8")
    config.write_text(re.sub(r"oauth_appareil=.*\n", "", text), encoding="utf-8")
    try:
        env = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/tolvane-test-bus")
        sign_in = subprocess.Popen([tolvane, "--sign-in", "--config", str(config)], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        shown = ""
        for line in sign_in.stdout:
            shown += line
            if line.startswith("https://"):
                break
        address = shown.strip().splitlines()[-1]
        check(address.startswith(f"https://127.0.0.1:{auth_port}/authorize?"),
              "no sign-in address printed:\n" + shown)
        check("ssh -L" in shown, "no word on forwarding the port:\n" + shown)
        page = follow_redirect(address, work / "ca.pem")
        check("conectada" in page, "the browser's page does not say it is done:\n" + page)
        rest, _ = sign_in.communicate(timeout=30)
        shown += rest
        check(sign_in.returncode == 0, "--sign-in failed:\n" + shown)
        check(oct(config.stat().st_mode & 0o777) == "0o600", "config.ini is not 0600")
        kept = config.read_text(encoding="utf-8")
        check("oauth_renouvellement=rt" in kept, "the refresh token is not in config.ini")
        for secret in (auth_dir / "secrets").read_text().split():
            check(secret not in shown, "a token, code or verifier was printed")
            check(secret.startswith("rt") or secret not in kept,
                  "config.ini holds more than the refresh token")
    finally:
        auth.terminate()
        auth.wait(timeout=10)


def scenario_password_refused_points_to_sign_in(tolvane, work, env):
    """A provider that no longer takes passwords (Outlook.com's 535 5.7.139) gets advice that
    points to --sign-in."""
    make_certificates(work)
    received = work / "received"
    received.mkdir()
    smtp_port = free_port()
    refusal = "535 5.7.139 Authentication unsuccessful, basic authentication is disabled"
    smtp = start(["tls_smtp_peer.py", str(received), str(smtp_port), "starttls",
                  "--cert", str(work / "server.pem"), "--key", str(work / "server.key"),
                  "--user", USER, "--password", "right", "--auth-reply", refusal],
                 smtp_port, "the submission server")
    config = write_config(work, smtp_port, free_port())
    text = re.sub(r"(auth|oauth[a-z_]*)=.*\n", "", config.read_text(encoding="utf-8"))
    config.write_text(text + "motdepasse=an-app-password\n", encoding="utf-8")
    config.chmod(0o600)
    try:
        env = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/tolvane-test-bus")
        run = subprocess.run([tolvane, "--once", "--config", str(config)], env=env,
                             capture_output=True, text=True, timeout=120)
        output = run.stdout + run.stderr
        check(run.returncode == 1, "--once did not fail:\n" + output)
        check("5.7.139" in output, "the server's refusal is not told:\n" + output)
        check("El proveedor ya no acepta contraseñas" in output and "--sign-in" in output,
              "no advice pointing to --sign-in:\n" + output)
        check("an-app-password" not in output, "the password was printed")
    finally:
        smtp.terminate()
        smtp.wait(timeout=10)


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
    for scenario in (scenario_sign_in_then_mail, scenario_browser_sign_in_without_keyring,
                     scenario_password_refused_points_to_sign_in):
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
