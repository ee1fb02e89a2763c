#!/usr/bin/python3
"""The two builds, from outside: tolvane-nox links no GUI library, and for every command line
but the window it gives what tolvane gives (exit status, standard output, the messages on
standard error), so one build cannot drift from the other.

Usage: two_builds_test.py BUILD_DIR SOURCE_DIR
       (the builds' paths come from TOLVANE_WINDOW_BUILD and TOLVANE_NOX_BUILD, else BUILD_DIR)
Prints "N passed, N failed" last; exit status 1 when any failed.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
import emule_fixture  # noqa: E402

# Libraries of the GUI stack: Qt's GUI modules, X11 and xcb, OpenGL/EGL/GLX, Wayland.
GUI_LIBRARY = re.compile(r"lib(Qt6(Gui|Widgets|OpenGL\w*|XcbQpa|WaylandClient)|X11[\w-]*|xcb[\w-]*|"
                         r"GL|EGL|GLX|GLdispatch|OpenGL|wayland-\w+)\.so")
STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\S* ", re.M)


class Failed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def run(binary, args, timeout=60, env=None):
    done = subprocess.run([str(binary), *args], capture_output=True, timeout=timeout,
                          env=env, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def normalised(text):
    """Messages without their time stamps and with either build's name as one word."""
    return re.sub(r"\btolvane(-nox)?(?=[: ])", "PROGRAM", STAMP.sub("", text))


def gui_libraries(binary):
    done = subprocess.run(["ldd", str(binary)], capture_output=True, text=True, check=True)
    return sorted({m.group(0) for m in GUI_LIBRARY.finditer(done.stdout)})


def test_nox_links_no_gui(builds, _work):
    window_libraries = gui_libraries(builds["tolvane"])
    # The pattern must see the GUI stack where it is, or its silence below proves nothing.
    check(any("Widgets" in lib for lib in window_libraries),
          "ldd of tolvane shows no Qt Widgets, so the check cannot be trusted: %s" % window_libraries)
    found = gui_libraries(builds["tolvane-nox"])
    check(not found, "tolvane-nox loads GUI libraries: %s" % ", ".join(found))


def command_lines(work):
    emule = emule_fixture.write_emule_dir(work / "emule", "Dos builds",
                                          emule_fixture.standard_downloads())
    configured = work / "configured.ini"
    emule_fixture.write_config(configured, "a@sender.invalid", "b@recipient.invalid", 5, emule.root)
    return {
        "version": ["--version"],
        "unknown option": ["--colour"],
        "two modes": ["--once", "--report"],
        "value missing": ["--report", "--config"],
        "bad port": ["--once", "--smtp-port", "70000"],
        "report": ["--report", "--config", str(configured)],
        "report of a directory given": ["--report", "--emule-dir", str(emule.root),
                                        "--config", str(work / "untouched.ini")],
        "report of a missing directory": ["--report", "--emule-dir", str(work / "nowhere"),
                                          "--config", str(work / "untouched.ini")],
        "once without settings": ["--once", "--config", str(work / "fresh" / "config.ini")],
    }


def test_same_outcomes(builds, work):
    differences = []
    for label, args in command_lines(work).items():
        outcomes = {}
        for name, binary in builds.items():
            rc, out, err = run(binary, args)
            outcomes[name] = (rc, normalised(out), normalised(err))
        if outcomes["tolvane"] != outcomes["tolvane-nox"]:
            differences.append("%s %s:\n  tolvane     %r\n  tolvane-nox %r"
                               % (label, args, outcomes["tolvane"], outcomes["tolvane-nox"]))
    check(not differences, "the builds differ:\n" + "\n".join(differences))


def test_exit_statuses(builds, work):
    """The statuses the manual promises, so that "the same" above is not the same fault twice."""
    expected = {"version": 0, "unknown option": 2, "two modes": 2, "value missing": 2,
                "bad port": 2, "report": 0, "report of a directory given": 0,
                "report of a missing directory": 1, "once without settings": 1}
    lines = command_lines(work)
    wrong = []
    for label, status in expected.items():
        rc, out, err = run(builds["tolvane-nox"], lines[label])
        if rc != status:
            wrong.append("%s: exit %s, expected %s (stderr: %s)" % (label, rc, status, err.strip()[-300:]))
    check(not wrong, "\n".join(wrong))
    rc, out, _ = run(builds["tolvane-nox"], lines["report"])
    check("Dos builds" in out and "ed2k://" in out, "the report lacks the nickname or the downloads")


def test_help_differs_only_by_the_window(builds, _work):
    texts = {name: run(binary, ["--help"])[1] for name, binary in builds.items()}
    check(texts["tolvane-nox"].startswith("Uso: tolvane-nox "), "nox's usage line: %r"
          % texts["tolvane-nox"].splitlines()[:1])
    window_lines = [l for l in texts["tolvane"].splitlines()
                    if "ventana" in l and not l.lstrip().startswith("--")]
    check(window_lines, "tolvane --help lists no window mode")
    nox_lines = set(texts["tolvane-nox"].splitlines()[1:])
    missing = [l for l in texts["tolvane"].splitlines()[1:] if l not in nox_lines and l not in window_lines]
    check(not missing, "tolvane-nox --help lacks: %s" % missing)
    check(not any(l in nox_lines for l in window_lines), "tolvane-nox --help offers the window")


def test_nox_without_mode(builds, _work):
    rc, out, err = run(builds["tolvane-nox"], [], env=dict(os.environ, DISPLAY=":0"))
    check(rc == 2 and "--headless" in err and out == "",
          "tolvane-nox without a mode: exit %s, stderr %r" % (rc, err))


# The keyring library and what comes with it: loaded with the keyring module only.
KEYRING_LIBRARY = re.compile(r"lib(qt6keychain|Qt6DBus|dbus-1|secret-1)\.so|tolvane-keyring\.so")


def test_headless_maps_no_keyring_and_stops_on_sigterm(builds, work):
    """An idle tolvane-nox without a submission server maps none of the keyring's libraries,
    and SIGTERM ends it cleanly."""
    module = builds["tolvane-nox"].parent / "tolvane-keyring.so"
    linked = subprocess.run(["ldd", str(module)], capture_output=True, text=True).stdout
    # The pattern must see the keyring's libraries where they are, or its silence proves nothing.
    check(KEYRING_LIBRARY.search(linked), "ldd of %s shows no keyring library:\n%s" % (module, linked))
    linked = subprocess.run(["ldd", str(builds["tolvane-nox"])], capture_output=True, text=True).stdout
    check(not KEYRING_LIBRARY.search(linked), "tolvane-nox links the keyring:\n" + linked)
    emule = emule_fixture.write_emule_dir(work / "emule-headless", "Sin ventana",
                                          emule_fixture.standard_downloads())
    config = work / "headless.ini"
    emule_fixture.write_config(config, "a@sender.invalid", "b@recipient.invalid", 60, emule.root)
    proc = subprocess.Popen([str(builds["tolvane-nox"]), "--headless", "--config", str(config)],
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        first = proc.stderr.readline().decode("utf-8", "replace")
        check("envío cada 60 minuto" in first, "first log line: %r" % first)
        maps = Path("/proc/%d/maps" % proc.pid).read_text()
        mapped = sorted({m.group(0) for m in KEYRING_LIBRARY.finditer(maps)})
        check(not mapped, "the idle tolvane-nox maps %s" % mapped)
        proc.send_signal(signal.SIGTERM)
        rc = proc.wait(20)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    check(rc == 0, "tolvane-nox --headless after SIGTERM: exit %s" % rc)


def test_first_run_says_what_to_set(builds, work):
    """No settings yet, or a home where the settings folder cannot be made: a message that
    names the file and the keys, exit 1, and nothing written beside the program."""
    home = work / "first-home"
    home.mkdir()
    not_a_folder = work / "home-is-a-file"
    not_a_folder.write_text("")
    env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
    config = home / ".config" / "tolvane" / "config.ini"
    for mode in ("--once", "--headless"):
        rc, _, err = run(builds["tolvane-nox"], [mode], env=dict(env, HOME=str(home)))
        check(rc == 1 and "faltan ajustes" in err and "expediteur" in err and str(config) in err,
              "%s on a first run: exit %s, stderr %r" % (mode, rc, err))
        rc, _, err = run(builds["tolvane-nox"], [mode], env=dict(env, HOME=str(not_a_folder)))
        check(rc == 1 and "no se puede crear la carpeta de los ajustes" in err and str(not_a_folder) in err,
              "%s with an unusable home: exit %s, stderr %r" % (mode, rc, err))
    for binary in builds.values():
        check(not (binary.parent / "config.ini").exists(), "a config.ini appeared beside %s" % binary)


# Words only Spanish uses among the program's texts: none may be left in English or French.
SPANISH_WORDS = ["Uso:", "Modos", "Opciones", "Hola", "Usted", "Velocidad", "clientes", "Nombre",
                 "Tamaño", "Transferido", "Realizado", "generado", "descargando", "desconocida",
                 "ventana", "correo", "informe", "Ajustes"]
# French writes the units as Spanish does; English does not.
UNITS = {"en": ["&nbsp;Mo", " Mo ", "Ko/s"], "fr": []}


def test_langue_chooses_the_words(builds, work):
    emule = emule_fixture.write_emule_dir(work / "emule", "Pepe",
                                          emule_fixture.standard_downloads())
    spanish_found = []
    for language, own_word in (("en", "Download speed"), ("fr", "Vitesse de réception")):
        config = work / ("%s.ini" % language)
        emule_fixture.write_config(config, "a@sender.invalid", "b@recipient.invalid", 5,
                                   emule.root)
        with open(config, "a", encoding="utf-8") as ini:
            ini.write("langue=%s\n" % language)
        for name, binary in builds.items():
            _, help_text, _ = run(binary, ["--config", str(config), "--help"])
            _, report, _ = run(binary, ["--report", "--config", str(config)])
            _, _, error = run(binary, ["--config", str(config), "--colour"])
            check(own_word in report, "%s --report in %s: %r" % (name, language, report[:400]))
            for label, text in (("--help", help_text), ("--report", report), ("error", error)):
                spanish_found += ["%s %s %s: %r" % (name, language, label, word)
                                  for word in SPANISH_WORDS + UNITS[language] if word in text]
    check(not spanish_found, "Spanish left:\n" + "\n".join(spanish_found))


# Words of English that neither Spanish nor French uses, for the reasons of refused settings
# ("port", "signature" and "e-mail" are shared, so they are no sign).
ENGLISH_WORDS = ["the", "is", "not", "address", "cannot", "holds", "which", "key", "directory",
                 "does", "online", "file", "has", "been", "still", "usable", "found"]
# Whole words of Spanish that English never uses.
SPANISH_REASON_WORDS = ["la", "el", "del", "que", "es", "una", "clave", "archivo", "contiene",
                        "dirección", "directorio", "firma", "existe", "utilizable", "sigue",
                        "advertencia"]


def foreign_words(text, words, inserted):
    for value in inserted:
        text = text.replace(value, " ")
    return [w for w in words if re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(w), text, re.I)]


def test_refused_settings_speak_langue(builds, work):
    """A setting --once refuses, and an eMule directory it cannot read, are told in the chosen
    language: reasons worded below the core included (the address parser, the submission keys,
    the online signature)."""
    nosig = emule_fixture.write_emule_dir(work / "emule-nosig", "Pepe", [])
    (nosig.root / "onlinesig.dat").unlink()
    good = emule_fixture.write_emule_dir(work / "emule", "Pepe", [])
    server = "serveur=smtp.example.org\n"
    sender = "a@sender.invalid"
    # label, mode, exit status, sender, eMule directory, more config.ini lines, values quoted
    cases = [
        ("bad sender", "--once", 1, "josé@x.org", good.root, "", []),
        ("port", "--once", 1, sender, good.root, server + "port=70000\n", []),
        ("securite", "--once", 1, sender, good.root, server + "securite=ssl\n", []),
        ("empreinte", "--once", 1, sender, good.root, server + "empreinte=abcd\n", []),
        ("missing eMule directory", "--once", 1, sender, work / "nowhere", "",
         [str(work / "nowhere")]),
        ("no online signature", "--once", 1, sender, nosig.root, "", [str(nosig.root)]),
        ("report without online signature", "--report", 0, sender, nosig.root, "",
         [str(nosig.root)]),
    ]
    foreign = {"es": ENGLISH_WORDS, "fr": ENGLISH_WORDS, "en": SPANISH_REASON_WORDS}
    env = dict(os.environ, XDG_STATE_HOME=str(work / "state"))
    found = []
    for label, mode, status, sender, emule_dir, extra, quoted in cases:
        for language, words in foreign.items():
            config = work / ("%s-%s.ini" % (label.replace(" ", "-"), language))
            emule_fixture.write_config(config, sender, "b@recipient.invalid", 5, emule_dir)
            with open(config, "a", encoding="utf-8") as ini:
                ini.write(extra + "langue=%s\n" % language)
            for name, binary in builds.items():
                rc, _, err = run(binary, [mode, "--config", str(config)], env=env)
                message = normalised(err)
                check(rc == status and all(q in message for q in quoted),
                      "%s %s %s: exit %s, stderr %r" % (name, language, label, rc, err))
                left = foreign_words(message, words, quoted + [str(config), str(emule_dir)])
                if left:
                    found.append("%s %s %s: %s in %r" % (name, language, label, left, message))
    check(not found, "words of another language:\n" + "\n".join(found))


TESTS = [test_nox_links_no_gui, test_first_run_says_what_to_set, test_same_outcomes, test_exit_statuses,
         test_help_differs_only_by_the_window, test_nox_without_mode,
         test_headless_maps_no_keyring_and_stops_on_sigterm,
         test_langue_chooses_the_words, test_refused_settings_speak_langue]


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("build")
    builds = {"tolvane": Path(os.environ.get("TOLVANE_WINDOW_BUILD", build / "tolvane")),
              "tolvane-nox": Path(os.environ.get("TOLVANE_NOX_BUILD", build / "tolvane-nox"))}
    for binary in builds.values():
        if not os.access(binary, os.X_OK):
            print("FAIL: %s is not an executable" % binary)
            print("0 passed, 1 failed")
            return 1
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="tolvane-builds-") as temp:
        for test in TESTS:
            work = Path(temp) / test.__name__
            work.mkdir()
            began = time.monotonic()
            try:
                test(builds, work)
                print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - began), flush=True)
                passed += 1
            except Failed as failure:
                print("FAIL %s: %s" % (test.__name__, failure), flush=True)
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
