#!/usr/bin/python3
"""The installed layout: `cmake --install` into a staging directory (DESTDIR, prefix /usr) gives
exactly the expected files; the desktop entry, the AppStream metainfo, the manual page and the
user unit pass their own validators; the icons have the sizes their folders name; the installed
program runs from outside the build tree; and the manual page and the README name every option
of --help and every key of config.ini.

Usage: install_layout_test.py BUILD_DIR SOURCE_DIR
A missing validator is a skip (exit 77) outside CI and a failure under CI=true.
Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else Path("build").resolve()
SOURCE = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
import emule_fixture  # noqa: E402

SKIP = 77
TOOLS = ["desktop-file-validate", "appstreamcli", "man", "systemd-analyze", "readelf"]
EXPECTED_FILES = {
    "usr/bin/tolvane",
    "usr/bin/tolvane-nox",
    "usr/share/applications/tolvane.desktop",
    "usr/share/metainfo/tolvane.metainfo.xml",
    "usr/share/icons/hicolor/48x48/apps/tolvane.png",
    "usr/share/icons/hicolor/128x128/apps/tolvane.png",
    "usr/share/icons/hicolor/256x256/apps/tolvane.png",
    "usr/share/icons/hicolor/scalable/apps/tolvane.svg",
    "usr/share/man/man1/tolvane.1.gz",
    "usr/share/man/man1/tolvane-nox.1.gz",
    "usr/share/doc/tolvane/changelog.gz",
    "usr/lib/systemd/user/tolvane.service",
}


def libdir():
    """The library directory the build installs into (GNUInstallDirs: lib, or lib/TRIPLET when
    configured for /usr), from the build's cache."""
    cache = (BUILD / "CMakeCache.txt").read_text(encoding="utf-8")
    found = re.search(r"^CMAKE_INSTALL_LIBDIR:\w+=(.+)$", cache, re.M)
    return found.group(1) if found else "lib"


# The keyring module: loaded by the programs the first time a password is needed.
KEYRING_MODULE = "usr/%s/tolvane/tolvane-keyring.so" % libdir()
EXPECTED_FILES.add(KEYRING_MODULE)


class Failed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, **kwargs)


def installed_files(stage):
    return {str(p.relative_to(stage)) for p in stage.rglob("*") if p.is_file() or p.is_symlink()}


def test_files(stage):
    found = installed_files(stage)
    check(found == EXPECTED_FILES, "installed files differ:\n  missing %s\n  unexpected %s"
          % (sorted(EXPECTED_FILES - found), sorted(found - EXPECTED_FILES)))
    for binary in ("tolvane", "tolvane-nox"):
        check(os.access(stage / "usr/bin" / binary, os.X_OK), binary + " is not executable")


def test_desktop_entry(stage):
    path = stage / "usr/share/applications/tolvane.desktop"
    done = run(["desktop-file-validate", path])
    check(done.returncode == 0 and not done.stdout.strip(),
          "desktop-file-validate: %s%s" % (done.stdout, done.stderr))
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    section = entry["Desktop Entry"]
    for key in ("Name", "Name[es]", "GenericName", "GenericName[es]", "Comment", "Comment[es]"):
        check(section.get(key), "the desktop entry has no " + key)
    check(section.get("Exec", "").split()[0] == "tolvane", "Exec does not start tolvane")
    check(section.get("Icon") == "tolvane", "Icon is not the installed icon's name")


def test_metainfo(stage):
    path = stage / "usr/share/metainfo/tolvane.metainfo.xml"
    done = run(["appstreamcli", "validate", "--no-net", path])
    check(done.returncode == 0, "appstreamcli validate: %s%s" % (done.stdout, done.stderr))
    root = ElementTree.parse(path).getroot()
    check(root.findtext("launchable") == "tolvane.desktop", "launchable is not tolvane.desktop")
    releases = [r.get("version") for r in root.iter("release")]
    version = run([stage / "usr/bin/tolvane-nox", "--version"]).stdout.split()[-1]
    check(releases and releases[0] == version,
          "the newest release in the metainfo is %s, the program is %s" % (releases[:1], version))


def png_size(path):
    header = path.read_bytes()[:24]
    check(header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", "%s is not a PNG" % path)
    return struct.unpack(">II", header[16:24])


def test_icons(stage):
    for size in (48, 128, 256):
        path = stage / ("usr/share/icons/hicolor/%dx%d/apps/tolvane.png" % (size, size))
        check(png_size(path) == (size, size), "%s is %s" % (path.name, png_size(path)))
    svg = ElementTree.parse(stage / "usr/share/icons/hicolor/scalable/apps/tolvane.svg").getroot()
    check(svg.tag.endswith("svg"), "the scalable icon is not SVG")


def man_text(stage):
    page = stage / "usr/share/man/man1/tolvane.1.gz"
    done = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8"))
    check(done.returncode == 0 and not done.stderr.strip(), "man -l: %s" % done.stderr)
    return done.stdout


def test_man_page(stage):
    text = man_text(stage)
    for section in ("NAME", "SYNOPSIS", "OPTIONS", "CONFIGURATION", "FILES", "EXIT STATUS"):
        check(re.search(r"^%s$" % section, text, re.M), "the manual has no %s section" % section)


def help_options(stage):
    options = set()
    for binary in ("tolvane", "tolvane-nox"):
        text = run([stage / "usr/bin" / binary, "--help"]).stdout
        options |= set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", text))
    return options


def config_keys():
    """The keys of config.ini, from the one table that defines them."""
    source = (SOURCE / "src/app/core/Settings.cpp").read_text(encoding="utf-8")
    keys = re.findall(r'^\s*\{"([a-z_]+)",\s*[\w:]+,\s*&Settings::', source, re.M)
    check(len(keys) >= 4, "no key table found in Settings.cpp: %s" % keys)
    return keys


def test_documents_cover_options_and_keys(stage):
    options = help_options(stage)
    check({"--headless", "--once", "--report", "--config"} <= options,
          "--help lists too few options to check: %s" % sorted(options))
    keys = config_keys()
    man = man_text(stage)
    roff = gzip.decompress((stage / "usr/share/man/man1/tolvane.1.gz").read_bytes()).decode("utf-8")
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    gaps = []
    for option in sorted(options):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), man):
            gaps.append("manual lacks option " + option)
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), readme):
            gaps.append("README lacks option " + option)
    for key in keys:
        # A key is documented where it opens an entry of the manual's list and a README row.
        if not re.search(r"^\.TP\n\.B %s\n" % re.escape(key), roff, re.M):
            gaps.append("manual lacks key " + key)
        if not re.search(r"^\|\s*`%s`\s*\|" % re.escape(key), readme, re.M):
            gaps.append("README lacks key " + key)
    check(not gaps, "\n".join(gaps))


def test_user_unit(stage):
    unit = stage / "usr/lib/systemd/user/tolvane.service"
    check(unit.is_file(), "no user unit at " + str(unit))
    service = configparser.ConfigParser(interpolation=None, strict=False)
    service.optionxform = str
    service.read(unit, encoding="utf-8")
    check(service["Service"]["ExecStart"] == "/usr/bin/tolvane-nox --headless",
          "ExecStart is %r" % service["Service"]["ExecStart"])
    check(service["Service"].get("Restart") == "on-failure", "the unit does not restart on failure")
    for key in ("User", "Group", "AmbientCapabilities", "CapabilityBoundingSet"):
        check(key not in service["Service"], "the user unit asks for privilege: " + key)
    check(service["Service"].get("NoNewPrivileges") == "yes", "NoNewPrivileges is not set")
    # systemd checks ExecStart against the real file system: verify the unit with the staged
    # program put where the unit names it, through a root of its own.
    # program put where the unit names it, the staged manual page on MANPATH (the unit's
    # documentation is looked up) and a runtime directory of its own (no user session needed).
    with tempfile.TemporaryDirectory(prefix="tolvane-unit-") as root:
        rooted = Path(root) / "tolvane.service"
        text = unit.read_text().replace("/usr/bin/tolvane-nox", str(stage / "usr/bin/tolvane-nox"))
        rooted.write_text(text)
        runtime = Path(root) / "runtime"
        runtime.mkdir(mode=0o700)
        done = run(["systemd-analyze", "--user", "verify", rooted],
                   env=dict(os.environ, SYSTEMD_LOG_LEVEL="notice", XDG_RUNTIME_DIR=str(runtime),
                            MANPATH=str(stage / "usr/share/man")))
    problems = [l for l in (done.stdout + done.stderr).splitlines()
                if "tolvane" in l or "Failed" in l]
    check(done.returncode == 0 and not problems,
          "systemd-analyze verify (exit %s):\n%s%s" % (done.returncode, done.stdout, done.stderr))


def test_installed_program_runs_from_anywhere(stage):
    for binary in ("tolvane", "tolvane-nox"):
        dynamic = run(["readelf", "-d", stage / "usr/bin" / binary]).stdout
        check(not re.search(r"R(UN)?PATH", dynamic), "%s keeps a run path: %s" % (binary, dynamic))
    with tempfile.TemporaryDirectory(prefix="tolvane-installed-") as temp:
        work = Path(temp)
        emule = emule_fixture.write_emule_dir(work / "emule", "Instalado",
                                              emule_fixture.standard_downloads())
        done = run([stage / "usr/bin/tolvane-nox", "--report", "--emule-dir", emule.root,
                    "--config", work / "config.ini"], cwd=temp, timeout=60)
    check(done.returncode == 0 and "Instalado" in done.stdout,
          "the installed tolvane-nox --report: exit %s, %s" % (done.returncode, done.stderr))


def test_installed_program_finds_its_keyring_module(stage):
    """The staged program loads the staged module (it looks relative to itself): without a
    session bus the keyring's own words say so, never a module that could not be loaded."""
    dynamic = run(["readelf", "-d", stage / KEYRING_MODULE]).stdout
    check("libqt6keychain" in dynamic, "the module does not link the keyring library")
    check(not re.search(r"R(UN)?PATH", dynamic), "the module keeps a run path: " + dynamic)
    with tempfile.TemporaryDirectory(prefix="tolvane-installed-") as temp:
        config = Path(temp) / "config.ini"
        config.write_text("[config]\nserveur=smtp.relay.test\nutilisateur=moi\n")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(DBUS_SESSION_BUS_ADDRESS="unix:path=%s/no-bus" % temp, LC_ALL="C.UTF-8",
                   HOME=temp)
        done = subprocess.run([str(stage / "usr/bin/tolvane-nox"), "--set-password", "--config",
                               str(config)], input="pw\n", capture_output=True, text=True,
                              env=env, cwd=temp, timeout=60)
    output = done.stdout + done.stderr
    check(done.returncode == 0 and "config.ini" in output,
          "--set-password without a bus: exit %s, %s" % (done.returncode, output))
    check("tolvane-keyring" not in output, "the staged module was not loaded: " + output)


TESTS = [test_files, test_desktop_entry, test_metainfo, test_icons, test_man_page,
         test_documents_cover_options_and_keys, test_user_unit,
         test_installed_program_runs_from_anywhere, test_installed_program_finds_its_keyring_module]


def main():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        if os.environ.get("CI") == "true":
            print("FAIL: missing %s (scripts/install-deps --tests installs them)" % ", ".join(missing))
            print("0 passed, 1 failed")
            return 1
        print("SKIPPED: missing %s" % ", ".join(missing))
        return SKIP
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="tolvane-stage-") as temp:
        stage = Path(temp)
        done = run(["cmake", "--install", BUILD, "--prefix", "/usr"],
                   env=dict(os.environ, DESTDIR=str(stage)))
        if done.returncode != 0:
            print("FAIL: cmake --install: %s%s" % (done.stdout, done.stderr))
            print("0 passed, 1 failed")
            return 1
        for test in TESTS:
            began = time.monotonic()
            try:
                test(stage)
                print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - began), flush=True)
                passed += 1
            except Failed as failure:
                print("FAIL %s: %s" % (test.__name__, failure), flush=True)
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
