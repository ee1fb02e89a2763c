#!/usr/bin/python3
"""The installer and the zip of scripts/package-windows under Wine, in a Wine prefix of the
check's own: `setup.exe /S /CurrentUser` installs into the user's programs folder with a
Start-menu entry and an Apps & features entry; the installed tolvane-nox.exe runs; the zip's
tolvane-nox.exe takes the config.ini put beside it as its settings; the uninstaller removes the
program and its entries and keeps %APPDATA%\\Tolvane.

Usage: scripts/wine-prefix installer_check.py PACKAGE_DIR
       (PACKAGE_DIR holds tolvane-*-setup.exe and tolvane-*-windows.zip; WINEPREFIX names an
       initialised prefix nothing else uses, which scripts/wine-prefix makes)
Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

PACKAGE = Path(sys.argv[1])


def wine(*args, timeout=180):
    done = subprocess.run(["wine", *args], capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def registry(key, value):
    status, output = wine("reg", "query", key, "/v", value)
    return output if status == 0 else None


def main():
    installers = sorted(PACKAGE.glob("tolvane-*-setup.exe"))
    zips = sorted(PACKAGE.glob("tolvane-*-windows.zip"))
    if not installers or not zips:
        print("FAIL no installer or zip in %s (scripts/package-windows makes them)" % PACKAGE)
        return 1
    prefix = Path(os.environ["WINEPREFIX"])
    work = Path(tempfile.mkdtemp(prefix="tolvane-wine-install."))
    results = []

    def check(name, condition, detail=""):
        results.append((name, bool(condition), detail))

    try:
        user = prefix / "drive_c" / "users" / os.environ.get("USER", "root")
        programs = user / "AppData" / "Local" / "Programs" / "Tolvane"
        settings = user / "AppData" / "Roaming" / "Tolvane"

        status, output = wine(str(installers[-1]), "/S", "/CurrentUser")
        check("the silent install ends well", status == 0, output)
        check("the programs are installed in the user's programs folder",
              (programs / "tolvane.exe").is_file() and (programs / "tolvane-nox.exe").is_file(),
              str(list(programs.parent.glob("*"))) if programs.parent.exists() else "")
        check("Qt's own Spanish texts are installed",
              (programs / "translations" / "qtbase_es.qm").is_file())
        menu = user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"
        check("a Start-menu entry", (menu / "Tolvane.lnk").is_file())
        uninstall_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolvane"
        listed = registry(uninstall_key, "UninstallString")
        check("an uninstaller in Apps & features", listed and "uninstall.exe" in listed, listed)

        status, output = wine(str(programs / "tolvane-nox.exe"), "--version")
        check("the installed tolvane-nox.exe runs", status == 0 and "tolvane" in output, output)

        # The portable folder: a config.ini beside the exe is the one used.
        unpacked = work / "unzipped"
        with zipfile.ZipFile(zips[-1]) as archive:
            archive.extractall(unpacked)
        folder = next(unpacked.glob("tolvane-*"))
        emule = work / "emule"
        emule.mkdir()
        (emule / "preferences.ini").write_text("[eMule]\nNick=Portable\n", encoding="utf-8")
        (folder / "config.ini").write_text(
            "[config]\nemule=Z:%s\\\n" % str(emule).replace("/", "\\"), encoding="utf-8")
        status, output = wine(str(folder / "tolvane-nox.exe"), "--report")
        check("the zip's program takes the config.ini beside it",
              status == 0 and "Portable" in output, output[-2000:])
        check("nothing of the zip's run goes to the profile's settings", not settings.exists())

        settings.mkdir(parents=True, exist_ok=True)
        (settings / "config.ini").write_text("[config]\n", encoding="utf-8")
        status, output = wine(str(programs / "uninstall.exe"), "/S", "/CurrentUser")
        # The uninstaller copies itself away and returns at once; its copy deletes later.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (programs / "tolvane.exe").exists():
            time.sleep(0.5)
        subprocess.run(["wineserver", "-w"], timeout=120)
        check("the uninstaller removes the program", not programs.exists(),
              str(list(programs.rglob("*"))) if programs.exists() else "")
        check("the uninstaller removes its entries",
              not (menu / "Tolvane.lnk").exists() and registry(uninstall_key,
                                                              "UninstallString") is None)
        check("the uninstaller keeps the settings", (settings / "config.ini").is_file())
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failed = 0
    for name, ok, detail in results:
        print(("ok   %s" % name) if ok else ("FAIL %s: %s" % (name, detail)))
        failed += 0 if ok else 1
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
