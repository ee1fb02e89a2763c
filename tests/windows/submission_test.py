#!/usr/bin/python3
"""The Windows build's submission under Wine: `tolvane-nox.exe --set-password` keeps the
password in Credential Manager (config.ini keeps no copy), and `--once` logs in with it to a
STARTTLS + AUTH server on loopback whose certificate a CA of the test's own signed, that CA
given as `ac`. A CA that did not sign the server's certificate, or a server name the
certificate does not name, is refused and nothing reaches the server.

Usage: submission_test.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR
       (WINEPREFIX names an initialised prefix; scripts/test-windows sets it up)
Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

WINDOWS = Path(sys.argv[1])
SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
import emule_fixture  # noqa: E402
# The Linux keyring test's server: STARTTLS and AUTH for its USER and PASSWORD.
from keyring_test import PASSWORD, USER, Peer, free_port  # noqa: E402


def openssl(directory, *args):
    subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)


def make_certificates(directory):
    """The test's CA, another CA, and a server certificate for 127.0.0.1 only."""
    for name, subject in (("ca", "/CN=Tolvane Test CA"), ("other", "/CN=Another CA")):
        openssl(directory, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", subject, "-keyout", name + ".key", "-out", name + ".pem")
    openssl(directory, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    (directory / "san.ext").write_text("subjectAltName=IP:127.0.0.1\n")
    openssl(directory, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def commands(peer):
    log = peer.dir / "commands.log"
    return log.read_text(encoding="utf-8") if log.exists() else ""


def write_config(work, port, server, ca):
    emule = emule_fixture.write_emule_dir(work / "emule", "Nick",
                                          emule_fixture.standard_downloads()[:1])
    config = work / "config.ini"
    emule_fixture.write_config(config, "tolvane@sender.test", "user@example.test", 5,
                               windows_path(emule.root))
    with config.open("a", encoding="utf-8") as out:
        out.write(f"serveur={server}\nport={port}\nsecurite=starttls\n"
                  f"utilisateur={USER}\nac={windows_path(work / ca)}\n")
    return config


def wine(*args, stdin=None):
    done = subprocess.run(["wine", str(WINDOWS / "tolvane-nox.exe"), *args], input=stdin,
                          capture_output=True, timeout=120,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def scenario(work, server, ca, delivered):
    """One --once after --set-password; returns the problems seen."""
    port = free_port()
    config = write_config(work, port, server, ca)
    peer = Peer(work, port)
    problems = []
    try:
        status, output = wine("--set-password", "--config", windows_path(config),
                              stdin=(PASSWORD + "\n").encode("utf-8"))
        text = config.read_text(encoding="utf-8")
        if status != 0 or "llavero" not in output:
            problems.append(f"--set-password did not use Credential Manager ({status}): {output}")
        if "motdepasse" in text or PASSWORD in text:
            problems.append("config.ini holds the password")
        status, output = wine("--once", "--config", windows_path(config))
        if PASSWORD in output:
            problems.append("the password appeared in the output")
        if delivered:
            if status != 0 or len(peer.messages()) != 1:
                problems.append(f"--once did not deliver ({status}): {output}")
            if f"AUTH PLAIN {USER}" not in commands(peer):
                problems.append("no AUTH PLAIN with the stored password: " + commands(peer))
        else:
            if status == 0 or peer.messages() or "AUTH" in commands(peer):
                problems.append(f"a chain that should be refused was taken ({status}): {output}")
            if "certificado" not in output:
                problems.append("the refusal does not name the certificate: " + output)
    finally:
        peer.stop()
    return problems


def main():
    cases = [
        ("the CA given as ac signed the chain", "127.0.0.1", "ca.pem", True),
        ("another CA as ac", "127.0.0.1", "other.pem", False),
        ("a name the certificate does not name", "localhost", "ca.pem", False),
    ]
    passed, failed = 0, 0
    for name, server, ca, delivered in cases:
        work = Path(tempfile.mkdtemp(prefix="tolvane-wine-submission."))
        try:
            make_certificates(work)
            problems = scenario(work, server, ca, delivered)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if problems:
            failed += 1
            print("FAIL %s:\n  %s" % (name, "\n  ".join(problems)))
        else:
            passed += 1
            print("ok   %s" % name)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
