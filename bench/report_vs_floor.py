#!/usr/bin/python3
"""`tolvane-nox --report` over N generated part.met files against the floor: a small C program
(bench/report_floor.c) that only lists the same files, sorts their names and reads each whole.

Each pair runs the report, then the floor, alternating so that both see the same machine
state; the figure is the ratio of the medians. The report is measured as a later one (a
download history of every download in $XDG_STATE_HOME, as a polling cycle leaves it), so the
bars, speeds, states and the order of the rows are all worked out. Beside it, the start-up
cost: the report of an eMule directory without downloads, against the floor over an empty one.

Usage: bench/report_vs_floor.py BUILD/tolvane-nox [--downloads 10000] [--pairs 15]
Goal: the ratio does not grow (2.1 at 10,000 downloads, 2.9 at 1,000 before the report's
layout changed).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
import emule_fixture  # noqa: E402


def timed(argv, env=None):
    began = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                   check=True)
    return time.perf_counter() - began


def scene(work, count):
    """An eMule directory of |count| downloads and a history of every one an hour old."""
    downloads = emule_fixture.many_downloads(count)
    emule = emule_fixture.write_emule_dir(work / "emule", "bench", downloads)
    history = {"version": 1, "time": str(int(time.time()) - 3600), "downloads": {
        d.hash_text: {"done": str(max(d.transferred - 1_000_000, 0)), "size": str(d.size),
                      "name": d.name, "stalled": 0} for d in downloads}}
    state = work / "state" / "tolvane"
    state.mkdir(parents=True)
    (state / "downloads.json").write_text(json.dumps(history), encoding="utf-8")
    return emule


def shown(page):
    """How many downloads a page accounts for: its rows, and those summed up past the bound."""
    rows = page.count(b'href="ed2k://')
    rest = re.search(rb"y&nbsp;(\d+)&nbsp;descargas?&nbsp;m", page)
    return rows + (int(rest.group(1)) if rest else 0)


def pairs(first, second, count, env=None):
    timed(second)  # the page cache warm for both
    a, b = [], []
    for _ in range(count):
        a.append(timed(first, env))
        b.append(timed(second))
    return statistics.median(a), min(a), statistics.median(b), min(b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--downloads", type=int, default=10000)
    parser.add_argument("--pairs", type=int, default=15)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tolvane-bench-") as work:
        work = Path(work)
        floor = work / "report_floor"
        subprocess.run(["cc", "-O2", "-o", str(floor), str(HERE / "report_floor.c")], check=True)
        emule = scene(work, args.downloads)
        env = dict(os.environ, XDG_STATE_HOME=str(work / "state"))
        report = [args.binary, "--report", "--emule-dir", str(emule.root),
                  "--config", str(work / "config.ini")]
        out = subprocess.run(report, capture_output=True, env=env, check=True).stdout
        if shown(out) != args.downloads:
            sys.exit("the report shows %d downloads of %d" % (shown(out), args.downloads))
        r, r_min, f, f_min = pairs(report, [str(floor), str(emule.temp_dir)], args.pairs, env)
        empty = work / "empty"
        emule_fixture.write_emule_dir(empty, "bench", [])
        empty_report = [args.binary, "--report", "--emule-dir", str(empty),
                        "--config", str(work / "empty.ini")]
        e, e_min, ef, ef_min = pairs(empty_report, [str(floor), str(empty / "Temp")], args.pairs,
                                     dict(os.environ, XDG_STATE_HOME=str(work / "empty-state")))
        size = sum(p.stat().st_size for p in emule.temp_dir.glob("*.part.met"))
        print("downloads              %d (%.1f MB of part.met, report %.1f MB)"
              % (args.downloads, size / 1e6, len(out) / 1e6))
        print("report, median         %.3f s (min %.3f)" % (r, r_min))
        print("floor, median          %.3f s (min %.3f)" % (f, f_min))
        print("ratio report / floor   %.2f" % (r / f))
        print("empty report, median   %.3f s (min %.3f); floor over nothing %.3f s"
              % (e, e_min, ef))


if __name__ == "__main__":
    main()
