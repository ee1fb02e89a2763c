#!/usr/bin/python3
"""End to end: closing the real window under a virtual X display with a real tray host.

Xvfb (xvfb-run) and trayer as the notification area. The window build starts with polling
that ran when it last ended (actif=1): closing its window then leaves the program running with
its icon docked in trayer. Started with polling stopped, closing the window ends it. Started
by the session's autostart entry (--tray), it shows only its icon; a second start then brings
that window forward instead of adding a second one. A click on the icon hides the window and
the next one shows it again. A login the provider's server refuses while polling runs (a
loopback aiosmtpd with STARTTLS, certificates made here with openssl) puts the warning variant
in place of the icon.
The close is the one a window manager sends (WM_DELETE_WINDOW).

Usage: window_tray_test.py PATH_TO_TOLVANE_NOX (the window build comes from
TOLVANE_WINDOW_BUILD, else beside it). Without the tools it prints SKIPPED and exits 77,
unless CI=true, where that is a failure.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import emule_fixture  # noqa: E402
from keyring_test import free_port, make_certificates  # noqa: E402

SKIPPED = 77
TOOLS = ["xvfb-run", "Xvfb", "trayer", "xdotool", "xwininfo", "import", "openssl"]
PEER = HERE.parent / "fakes" / "tls_smtp_peer.py"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.2)
    return predicate()


def shown_windows():
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvane$"],
                         capture_output=True, text=True)
    return run.stdout.split()


def docked_icons(panel):
    """Windows trayer holds besides its own: the docked tray icons."""
    tree = subprocess.run(["xwininfo", "-tree", "-id", panel], capture_output=True, text=True)
    return [line for line in tree.stdout.splitlines() if "tolvane" in line.lower()]


def icon_window(panel):
    """The X window of the docked icon (the first one xwininfo lists)."""
    icons = docked_icons(panel)
    return icons[0].split()[0] if icons else None


def icon_picture(panel):
    """The icon's pixels as trayer shows them."""
    window = icon_window(panel)
    if window is None:
        return None
    run = subprocess.run(["import", "-window", window, "rgb:-"], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def click(window):
    subprocess.run(["xdotool", "mousemove", "--window", window, "5", "5", "click", "1"],
                   check=True)


def trayer_panel():
    for window in subprocess.run(["xdotool", "search", "--class", "trayer"],
                                 capture_output=True, text=True).stdout.split():
        info = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                              capture_output=True, text=True).stdout
        if "HEIGHT=24" in info:
            return window
    return None


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def close_as_window_manager(window):
    """WM_DELETE_WINDOW, as the close button of a window manager sends it."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    event = XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def start_window(program, work, active, *extra, keys="", minute_ms=None, period=30):
    emule = emule_fixture.write_emule_dir(work / "emule", "Bandeja",
                                          emule_fixture.standard_downloads()[:1])
    config = work / "config.ini"
    emule_fixture.write_config(config, "me@example.org", "you@example.net", period, emule.root)
    with open(config, "a", encoding="utf-8") as text:
        text.write(("actif=1\n" if active else "") + keys)
    config.chmod(0o600)
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(QT_QPA_PLATFORM="xcb", HOME=str(work), XDG_CONFIG_HOME=str(work / "config"),
               XDG_STATE_HOME=str(work / "state"), XDG_RUNTIME_DIR=str(work))
    if minute_ms is not None:
        env["TOLVANE_MINUTE_MS"] = str(minute_ms)
    log = open(work / "window.log", "w")
    proc = subprocess.Popen([program, "--config", str(config), *extra], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    return proc, config


def scenario_close_while_polling_keeps_running(program, work, panel):
    proc, config = start_window(program, work, active=True)
    try:
        check(wait_until(lambda: shown_windows(), 20), "no window called Tolvane appeared")
        window = shown_windows()[0]
        check(wait_until(lambda: docked_icons(panel), 10), "no tray icon docked in trayer")
        close_as_window_manager(window)
        check(wait_until(lambda: not shown_windows(), 10), "the window is still shown")
        time.sleep(2)
        check(proc.poll() is None, "closing the window while polling ran ended the program")
        check(docked_icons(panel), "the tray icon went away with the window")
        check("actif=1" in config.read_text(encoding="utf-8"), "polling was not running")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)
    check(wait_until(lambda: not docked_icons(panel), 10), "the icon outlived the program")


def scenario_close_while_stopped_quits(program, work, _panel):
    proc, _config = start_window(program, work, active=False)
    try:
        check(wait_until(lambda: shown_windows(), 20), "no window called Tolvane appeared")
        close_as_window_manager(shown_windows()[0])
        try:
            status = proc.wait(15)
        except subprocess.TimeoutExpired:
            raise AssertionError("closing the window with polling stopped did not end it")
        check(status == 0, "exit status %s" % status)
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)


def scenario_started_with_the_session_stays_in_the_tray(program, work, panel):
    proc, _config = start_window(program, work, True, "--tray")
    try:
        check(wait_until(lambda: docked_icons(panel), 20), "no tray icon docked in trayer")
        time.sleep(1.5)
        check(not shown_windows(), "--tray showed the window")
        check(proc.poll() is None, "the program ended")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)


def scenario_a_second_start_brings_the_first_window_forward(program, work, panel):
    proc, config = start_window(program, work, False, "--tray")
    try:
        check(wait_until(lambda: docked_icons(panel), 20), "no tray icon docked in trayer")
        check(not shown_windows(), "--tray showed the window")
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env.update(QT_QPA_PLATFORM="xcb", HOME=str(work), XDG_CONFIG_HOME=str(work / "config"),
                   XDG_STATE_HOME=str(work / "state"), XDG_RUNTIME_DIR=str(work))
        second = subprocess.run([program, "--config", str(config)], env=env,
                                capture_output=True, text=True, timeout=30)
        check(second.returncode == 0, "the second start: exit %s\n%s" % (second.returncode,
                                                                         second.stderr))
        check(wait_until(lambda: shown_windows(), 10), "the first window did not come forward")
        check(len(shown_windows()) == 1, "two windows are shown")
        check(len(docked_icons(panel)) == 1, "a second tray icon docked")
        check(proc.poll() is None, "the first program ended")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)


def scenario_a_click_on_the_icon_hides_and_shows_the_window(program, work, panel):
    proc, _config = start_window(program, work, active=False)
    try:
        check(wait_until(lambda: shown_windows(), 20), "no window called Tolvane appeared")
        check(wait_until(lambda: icon_window(panel) is not None, 10), "no tray icon docked")
        click(icon_window(panel))
        check(wait_until(lambda: not shown_windows(), 10), "a click left the window shown")
        check(proc.poll() is None, "the program ended")
        click(icon_window(panel))
        check(wait_until(lambda: shown_windows(), 10), "a second click did not show it")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)


def scenario_a_refused_login_while_polling_shows_at_the_icon(program, work, panel):
    make_certificates(work)
    port = free_port()
    received = work / "received"
    received.mkdir()
    peer = subprocess.Popen(
        ["/usr/bin/python3", str(PEER), str(received), str(port), "starttls", "--cert",
         str(work / "server.pem"), "--key", str(work / "server.key"), "--user", "monitor",
         "--password", "the right one"],
        cwd=str(PEER.parent), stderr=subprocess.DEVNULL)
    proc = None
    try:
        check(wait_until(lambda: subprocess.run(
            ["python3", "-c", "import socket; socket.create_connection(('127.0.0.1', %d), 1)"
             % port], capture_output=True).returncode == 0, 10), "the SMTP server did not start")
        keys = ("serveur=127.0.0.1\nport=%d\nsecurite=starttls\nutilisateur=monitor\n"
                "motdepasse=a wrong one\nac=%s\n" % (port, work / "ca.pem"))
        # A minute of three seconds: the first report a period after the start.
        proc, _config = start_window(program, work, True, keys=keys, minute_ms=3000, period=1)
        check(wait_until(lambda: icon_picture(panel) is not None, 20), "no tray icon docked")
        time.sleep(0.5)
        before = icon_picture(panel)
        check(wait_until(lambda: (received / "commands.log").exists(), 20),
              "the report never tried to log in")
        check(wait_until(lambda: icon_picture(panel) not in (None, before), 10),
              "the icon did not change after the refused login")
        check(proc.poll() is None, "the program ended")
        log = (work / "window.log").read_text(errors="replace")
        check("535" in log, "the refusal is not in the program's log:\n" + log)
    finally:
        if proc is not None and proc.poll() is None:
            proc.terminate()
            proc.wait(10)
        peer.terminate()
        peer.wait(10)


def inside(program):
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                               "request", "--height", "24", "--SetDockType", "true",
                               "--transparent", "false", "--expand", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = 0
    try:
        panel = None
        check(wait_until(lambda: trayer_panel() is not None, 10), "trayer shows no panel")
        panel = trayer_panel()
        for scenario in (scenario_close_while_polling_keeps_running,
                         scenario_close_while_stopped_quits,
                         scenario_started_with_the_session_stays_in_the_tray,
                         scenario_a_second_start_brings_the_first_window_forward,
                         scenario_a_click_on_the_icon_hides_and_shows_the_window,
                         scenario_a_refused_login_while_polling_shows_at_the_icon):
            work = Path(tempfile.mkdtemp(prefix="tolvane-tray-"))
            started = time.monotonic()
            try:
                scenario(program, work, panel)
                print("PASS %s (%.1f s)" % (scenario.__name__, time.monotonic() - started))
            except Exception:
                failures += 1
                print("FAIL %s" % scenario.__name__)
                traceback.print_exc()
                log = work / "window.log"
                if log.exists():
                    print("program log:\n" + log.read_text(errors="replace"))
            finally:
                shutil.rmtree(work, ignore_errors=True)
    finally:
        trayer.terminate()
        trayer.wait(10)
    return 1 if failures else 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--inside":
        return inside(sys.argv[2])
    nox = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("build/tolvane-nox")
    program = Path(os.environ.get("TOLVANE_WINDOW_BUILD", nox.parent / "tolvane"))
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing or not program.exists():
        what = ", ".join(missing) or str(program)
        if os.environ.get("CI") == "true":
            print("FAIL: missing %s" % what)
            return 1
        print("SKIPPED: missing %s" % what)
        return SKIPPED
    return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", sys.executable,
                           str(Path(__file__).resolve()), "--inside", str(program)]).returncode


if __name__ == "__main__":
    sys.exit(main())
