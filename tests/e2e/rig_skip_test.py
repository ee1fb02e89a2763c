#!/usr/bin/python3
"""The end-to-end runners say "skipped" to ctest when their rig cannot be made, and fail
under CI=true. Each runner is started with a PATH that lacks the `ip` command, so the rig is
unusable whoever runs this.

Usage: rig_skip_test.py [PATH_TO_TOLVANE]   (the path is passed on to the runners)"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import netrig  # noqa: E402

HERE = Path(__file__).resolve().parent


def runners():
    """The runners that need the namespace rig."""
    return sorted(p for p in HERE.glob("*_test.py")
                  if p.name != Path(__file__).name and "import netrig" in p.read_text())


def run(runner, tolvane, ci):
    env = {k: v for k, v in os.environ.items() if k != "CI"}
    env["PATH"] = tempfile.gettempdir() + "/no-such-bin"
    if ci:
        env["CI"] = "true"
    done = subprocess.run([sys.executable, str(runner), tolvane], env=env,
                          capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def main():
    tolvane = sys.argv[1] if len(sys.argv) > 1 else sys.executable
    passed = failed = 0
    for runner in runners():
        for ci, expected in ((False, netrig.SKIP_EXIT), (True, 1)):
            rc, output = run(runner, tolvane, ci)
            label = "%s %s" % (runner.name, "under CI" if ci else "outside CI")
            if rc == expected:
                passed += 1
                print("PASS %s: exit %d" % (label, rc))
            else:
                failed += 1
                print("FAIL %s: exit %d, expected %d\n%s" % (label, rc, expected, output))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
