#!/usr/bin/python3
"""`tolvane-nox --report` over N generated part.met files against `cat` of the same files.

Each pair runs the report, then cat (one cat process over every file, output discarded),
alternating so that both see the same machine state; the figure is the ratio of the medians.
The report is measured as a later one (a download history of every download in
$XDG_STATE_HOME, as a polling cycle leaves it), so the bars, speeds and states are all drawn.

Usage: bench/report_vs_cat.py BUILD/tolvane-nox [--downloads 10000] [--pairs 15]
Goal: report / cat <= 0.3.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import emule_fixture  # noqa: E402


def timed(argv, env=None):
    began = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                   check=True)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--downloads", type=int, default=10000)
    parser.add_argument("--pairs", type=int, default=15)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tolvane-bench-") as work:
        work = Path(work)
        downloads = emule_fixture.many_downloads(args.downloads)
        emule = emule_fixture.write_emule_dir(work / "emule", "bench", downloads)
        history = {"version": 1, "time": str(int(time.time()) - 3600), "downloads": {
            d.hash_text: {"done": str(max(d.transferred - 1_000_000, 0)), "size": str(d.size),
                          "name": d.name, "stalled": 0} for d in downloads}}
        state = work / "state" / "tolvane"
        state.mkdir(parents=True)
        (state / "downloads.json").write_text(json.dumps(history), encoding="utf-8")
        env = dict(os.environ, XDG_STATE_HOME=str(work / "state"))
        files = sorted(str(p) for p in emule.temp_dir.glob("*.part.met"))
        report = [args.binary, "--report", "--emule-dir", str(emule.root),
                  "--config", str(work / "config.ini")]
        out = subprocess.run(report, capture_output=True, env=env, check=True).stdout
        rows = out.count(b'href="ed2k://')
        if rows != args.downloads:
            sys.exit("the report has %d rows for %d downloads" % (rows, args.downloads))
        cat = ["cat", *files]
        timed(cat)  # the page cache warm for both
        report_times, cat_times = [], []
        for _ in range(args.pairs):
            report_times.append(timed(report, env))
            cat_times.append(timed(cat))
        size = sum(os.path.getsize(f) for f in files)
        r, c = statistics.median(report_times), statistics.median(cat_times)
        print("downloads            %d (%.1f MB of part.met, report %.1f MB)"
              % (args.downloads, size / 1e6, len(out) / 1e6))
        print("report, median       %.3f s (min %.3f)" % (r, min(report_times)))
        print("cat, median          %.3f s (min %.3f)" % (c, min(cat_times)))
        print("ratio report / cat   %.2f (goal <= 0.3)" % (r / c))


if __name__ == "__main__":
    main()
