#!/usr/bin/python3
"""The report as a browser lays it out, at a phone's 380 px and at 1000 px: headless Chromium
draws the page of `tolvane --report` for the fixture (downloads moving and not, one paused, a
name of 140 letters without a blank) and a script in the page measures the boxes it drew.

At both widths no element reaches past the viewport (nothing to scroll sideways) and every
download's facts line (percentage, size, speed, time left, state) is drawn inside it. Debian's
Chromium keeps a window at least 500 px wide even headless, so the page is shown in an iframe
of exactly the width under test, whose own width is checked before anything is judged.

Usage: report_layout_test.py PATH_TO_TOLVANE"""

import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import emule_fixture  # noqa: E402

SKIP_EXIT = 77

# Runs in the outer page once the iframe has loaded; writes what it measured into the page.
MEASURE = """
window.addEventListener('load', () => {
  const frame = document.getElementById('report');
  const doc = frame.contentDocument;
  const width = doc.documentElement.clientWidth;
  const out = {frameWidth: frame.getBoundingClientRect().width, viewport: width,
               scrollWidth: doc.documentElement.scrollWidth, overflowing: [], rows: []};
  for (const element of doc.body.querySelectorAll('*')) {
    const box = element.getBoundingClientRect();
    if (box.width > 0 && (box.left < -0.5 || box.right > width + 0.5)) {
      out.overflowing.push(element.tagName + ' ' + Math.round(box.left) + '..' +
                           Math.round(box.right) + ' ' + element.textContent.slice(0, 60));
    }
  }
  for (const link of doc.querySelectorAll('a[href^="ed2k:"]')) {
    const facts = link.closest('td').querySelector('div');
    const box = facts.getBoundingClientRect();
    out.rows.push({name: link.textContent, facts: facts.textContent,
                   left: box.left, right: box.right, width: box.width, height: box.height,
                   visible: getComputedStyle(facts).visibility === 'visible'});
  }
  const table = doc.querySelector('a[href^="ed2k:"]').closest('table');
  out.tableRight = table.getBoundingClientRect().right;
  document.getElementById('result').textContent = JSON.stringify(out);
});
"""


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def report_page(tolvane, work):
    emule, state = emule_fixture.write_report_scene(work)
    env = dict(os.environ, XDG_STATE_HOME=str(state))
    done = subprocess.run([tolvane, "--report", "--emule-dir", str(emule.root), "--config",
                           str(work / "config.ini")], env=env, capture_output=True, timeout=60)
    check(done.returncode == 0, "--report failed: %s" % done.stderr.decode("utf-8", "replace"))
    return done.stdout.decode("utf-8")


def measure(browser, page, width, work):
    outer = work / ("outer-%d.html" % width)
    outer.write_text(
        '<!DOCTYPE html><html><body style="margin:0"><iframe id="report" width="%d" '
        'height="2000" style="border:0;display:block" srcdoc="%s"></iframe><pre id="result">'
        '</pre><script>%s</script></body></html>' % (width, html.escape(page), MEASURE),
        encoding="utf-8")
    done = subprocess.run(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--user-data-dir=%s" % (work / "profile"), "--window-size=%d,2100" % (width + 200),
         "--virtual-time-budget=10000", "--dump-dom", outer.as_uri()],
        capture_output=True, timeout=120)
    dom = done.stdout.decode("utf-8", "replace")
    start = dom.find('<pre id="result">') + len('<pre id="result">')
    text = dom[start:dom.find("</pre>", start)]
    check(text.strip(), "Chromium measured nothing (exit %s): %s"
          % (done.returncode, done.stderr.decode("utf-8", "replace")[-500:]))
    return json.loads(html.unescape(text))


def judge(result, width, downloads):
    check(abs(result["frameWidth"] - width) < 0.5 and abs(result["viewport"] - width) < 0.5,
          "the iframe is %s px (viewport %s), not %d: nothing measured means anything"
          % (result["frameWidth"], result["viewport"], width))
    check(result["scrollWidth"] <= width, "the page scrolls sideways: %s px in %d"
          % (result["scrollWidth"], width))
    check(not result["overflowing"], "at %d px these reach past the viewport:\n  %s"
          % (width, "\n  ".join(result["overflowing"][:10])))
    check(result["tableRight"] <= width + 0.5, "the table is wider than its container")
    check(len(result["rows"]) == downloads, "%d rows, expected %d" % (len(result["rows"]), downloads))
    for row in result["rows"]:
        facts = row["facts"].split(" \u00b7 ")
        check(row["visible"] and row["width"] > 0 and row["height"] > 0,
              "the facts of %r are not drawn" % row["name"][:40])
        check(row["left"] >= 0 and row["right"] <= width + 0.5,
              "the facts of %r reach %s..%s px" % (row["name"][:40], row["left"], row["right"]))
        check(len(facts) == 5 and facts[0].endswith("%") and all(facts),
              "the facts of %r read %r" % (row["name"][:40], row["facts"]))


def main():
    tolvane = sys.argv[1]
    browser = shutil.which("chromium")
    if browser is None:
        if os.environ.get("CI") == "true":
            print("FAIL chromium is not installed")
            return 1
        print("SKIP chromium is not installed")
        return SKIP_EXIT
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        page = report_page(tolvane, work)
        downloads = page.count('href="ed2k:')
        for width in (380, 1000):
            try:
                judge(measure(browser, page, width, work), width, downloads)
                print("PASS %d px" % width)
            except CheckFailed as failure:
                failed += 1
                print("FAIL %d px: %s" % (width, failure))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
