#!/usr/bin/python3
"""The Windows build under Wine against the Linux build: --report over one eMule directory
(the shared samples, in a folder whose name is not ASCII, inside the Wine prefix where eMule
would run) prints the same page from both. The Linux build finds the files through the prefix's
drive letters, the Windows one through its own paths.

Usage: report_under_wine_test.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR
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
    """The samples as eMule keeps them on C:, its folders named the Windows way."""
    root = prefix / "drive_c" / EMULE_FOLDER
    temp = root / "Temp"
    temp.mkdir(parents=True)
    windows_root = "C:\\" + EMULE_FOLDER
    prefs = (SAMPLES / "preferences.ini").read_bytes()
    prefs = prefs.replace(b"TempDir=Z:\\data\\tmp", ("TempDir=%s\\Temp" % windows_root).encode())
    prefs = prefs.replace(b"IncomingDir=Z:\\data\\download",
                          ("IncomingDir=%s\\Incoming" % windows_root).encode())
    (root / "preferences.ini").write_bytes(prefs)
    (root / "onlinesig.dat").write_bytes("1|Servidor Ñandú|10.0.0.1|4661\n12.5|3.1|7".encode("latin-1"))
    for part in sorted(SAMPLES.glob("*.part.met")):
        shutil.copy(part, temp / part.name)
    return root, windows_root


def run(command, env):
    done = subprocess.run(command, capture_output=True, timeout=120, env=env,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode("iso-8859-1"), done.stderr.decode("utf-8", "replace")


def main():
    prefix = Path(os.environ["WINEPREFIX"])
    root, windows_root = emule_dir_in_prefix(prefix)
    failures = []
    with tempfile.TemporaryDirectory() as state:
        linux_env = dict(os.environ, XDG_STATE_HOME=state, XDG_CONFIG_HOME=state,
                         LC_ALL="C.UTF-8")
        linux = run([str(LINUX / "tolvane-nox"), "--report", "--emule-dir", str(root),
                     "--config", str(Path(state) / "untouched.ini")], linux_env)
        windows = run(["wine", str(WINDOWS / "tolvane-nox.exe"), "--report", "--emule-dir",
                       windows_root, "--config", "C:\\untouched.ini"], dict(os.environ))
    for name, (code, page, errors) in (("Linux", linux), ("Windows", windows)):
        if code != 0 or "<table" not in page:
            failures.append("the %s build's report failed (exit %d): %s" % (name, code, errors))
    if not failures:
        if "Servidor" not in linux[1] or "<tr" not in linux[1]:
            failures.append("the Linux page lacks the server or the downloads, so comparing "
                            "proves nothing:\n" + linux[1])
        elif linux[1] != windows[1]:
            diff = difflib.unified_diff(linux[1].replace(">", ">\n").splitlines(),
                                        windows[1].replace(">", ">\n").splitlines(),
                                        "linux", "windows", lineterm="")
            failures.append("the pages differ:\n" + "\n".join(diff))
    for failure in failures:
        print("FAIL report under Wine: " + failure)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
