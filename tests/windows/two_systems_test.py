#!/usr/bin/python3
"""The Windows builds under Wine against the Linux builds: each command line prints the same
page (its lines ended the system's way) and exits the same way from both. The eMule directory
is the shared samples, in a folder whose name is not ASCII (given on the command line), inside
the Wine prefix where eMule would run: the Linux build finds the files through the prefix's
drive letters, the Windows one through its own paths.
tolvane.exe is a GUI-subsystem program, so its output shows that it writes to the console it
was started from.

Usage: two_systems_test.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR
       (WINEPREFIX names an initialised prefix; scripts/test-windows sets it up)
Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import difflib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

WINDOWS = Path(sys.argv[1])
LINUX = Path(sys.argv[2])
SOURCE = Path(__file__).resolve().parents[2]
SAMPLES = SOURCE / "tests" / "fixtures" / "samples" / "emule"
EMULE_FOLDER = "eMule Ñandú"


def emule_dir_in_prefix(prefix):
    """The samples as eMule keeps them on C:, its folders named the Windows way. The
    temporary folder's name is ASCII: preferences.ini holds it in the ANSI code page, which is
    not what this test is about."""
    root = prefix / "drive_c" / EMULE_FOLDER
    temp = prefix / "drive_c" / "eMule Temp"
    root.mkdir(parents=True, exist_ok=True)
    temp.mkdir(parents=True, exist_ok=True)
    windows_root = "C:\\" + EMULE_FOLDER
    prefs = (SAMPLES / "preferences.ini").read_bytes()
    prefs = prefs.replace(b"TempDir=Z:\\data\\tmp", b"TempDir=C:\\eMule Temp")
    prefs = prefs.replace(b"IncomingDir=Z:\\data\\download", b"IncomingDir=C:\\eMule Incoming")
    (root / "preferences.ini").write_bytes(prefs)
    (root / "onlinesig.dat").write_bytes("1|Servidor Ñandú|10.0.0.1|4661\n12.5|3.1|7".encode("latin-1"))
    for part in sorted(SAMPLES.glob("*.part.met")):
        shutil.copy(part, temp / part.name)
    return root, windows_root


def run(command, env):
    done = subprocess.run(command, capture_output=True, timeout=120, env=env,
                          stdin=subprocess.DEVNULL)
    return (done.returncode, done.stdout.replace(b"\r\n", b"\n"),
            done.stderr.decode("utf-8", "replace"))


def lines(page):
    return page.decode("iso-8859-1").replace(">", ">\n").splitlines()


def main():
    prefix = Path(os.environ["WINEPREFIX"])
    root, windows_root = emule_dir_in_prefix(prefix)
    state = Path(tempfile.mkdtemp())
    linux_env = dict(os.environ, XDG_STATE_HOME=str(state), XDG_CONFIG_HOME=str(state))
    # Each case: its name, the Linux arguments, the Windows ones, what the Linux output must
    # show for the comparison to mean something.
    cases = [
        ("version", ["--version"], ["--version"], [b"tolvane"]),
        ("report", ["--report", "--emule-dir", str(root), "--config", str(state / "none.ini")],
         ["--report", "--emule-dir", windows_root, "--config", "C:\\none.ini"],
         [b"Servidor", b"ed2k://|file|"]),
    ]
    passed, failed = 0, 0
    for program in ("tolvane-nox", "tolvane"):
        for name, linux_args, windows_args, expected in cases:
            label = "%s %s" % (program, name)
            linux = run([str(LINUX / program), *linux_args], linux_env)
            windows = run(["wine", str(WINDOWS / (program + ".exe")), *windows_args],
                          dict(os.environ))
            problem = None
            missing = [text for text in expected if text not in linux[1]]
            if linux[0] != 0 or missing:
                problem = "the Linux build's output lacks %r, so comparing proves nothing " \
                          "(exit %d): %s" % (missing, linux[0], linux[2])
            elif windows[:2] != linux[:2]:
                diff = "\n".join(difflib.unified_diff(lines(linux[1]), lines(windows[1]),
                                                      "linux", "windows", lineterm=""))
                problem = "exit %d under Wine, %d on Linux; output:\n%s\n%s" % (
                    windows[0], linux[0], diff, windows[2])
            if problem:
                failed += 1
                print("FAIL %s: %s" % (label, problem))
            else:
                passed += 1
                print("ok   %s" % label)
    shutil.rmtree(state)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
