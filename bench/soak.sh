#!/usr/bin/env bash
# Soak: runs `tolvane-nox --headless` with a shortened minute (TOLVANE_MINUTE_MS, default 200)
# and a 1-minute period against bench/soak_sink.py, which answers each message with 250, 451
# or a dropped connection at random, until CYCLES report cycles ran (default 2000). Then it
# stops the program with SIGTERM and accounts for every report: accepted by the sink, still in
# the outbox, or replaced by a newer report (only the newest one matters). RSS and open
# descriptors are sampled every second; the figures from cycle 100 (or a tenth of the run,
# when shorter) to the end show whether they stay flat.
#
#   bench/soak.sh PATH_TO_TOLVANE_NOX [CYCLES]
#
# Goal: none lost; RSS within +1 MB and descriptors +0 from cycle 100 to the end. Exits
# non-zero when the run itself fails; a missed goal is printed, not an error.
set -euo pipefail

tolvane=${1:?usage: soak.sh PATH_TO_TOLVANE_NOX [CYCLES]}
cycles=${2:-2000}
minute_ms=${TOLVANE_MINUTE_MS:-200}
[[ -x $tolvane ]] || { echo "FAILED: $tolvane is not an executable" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tolvane-bench-soak-XXXXXX)
pid="" sink=""
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; fi
  if [[ -n $sink ]] && kill -0 "$sink" 2>/dev/null; then kill -TERM "$sink"; fi
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$here/soak_sink.py" >"$work/sink.out" &
sink=$!
for _ in $(seq 50); do grep -q '^PORT' "$work/sink.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT/ { print $2 }' "$work/sink.out")
[[ -n $port ]] || { echo "FAILED: the sink did not start" >&2; exit 1; }

/usr/bin/python3 - "$here/../tests/e2e" "$work" "$port" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import emule_fixture
from pathlib import Path
work = Path(sys.argv[2])
emule = emule_fixture.write_emule_dir(work / "emule", "Soak bench",
                                      emule_fixture.standard_downloads()[:2])
emule_fixture.write_config(work / "config.ini", "soak@sender.invalid", "soak@bench.invalid", 1,
                           emule.root)
with (work / "config.ini").open("a") as out:
    # The accounting below reads the log's English lines.
    out.write(f"serveur=127.0.0.1\nport={sys.argv[3]}\nsecurite=aucune\nlangue=en\n")
PY

XDG_STATE_HOME="$work/state" TOLVANE_MINUTE_MS=$minute_ms \
  "$tolvane" --headless --config "$work/config.ini" 2>"$work/stderr.log" &
pid=$!
ran() { grep -c 'report composed; mailing it' "$work/stderr.log" || true; }
sample() { printf '%s %s %s\n' "$(ran)" "$(awk '/^VmRSS/ { print $2 }' /proc/$pid/status)" \
                                "$(ls /proc/$pid/fd | wc -l)" >>"$work/samples"; }
start=$(date +%s)
while (( $(ran) < cycles )); do
  kill -0 "$pid" 2>/dev/null || { echo "FAILED: tolvane died" >&2; tail "$work/stderr.log" >&2; exit 1; }
  sample
  sleep 1
done
sample
kill -TERM "$pid"
wait "$pid" || { echo "FAILED: exit status $? on SIGTERM" >&2; exit 1; }
pid=""
seconds=$(( $(date +%s) - start ))
kill -TERM "$sink"; wait "$sink" || true; sink=""

total=$(ran)
accepted=$(awk '/^accepted/ { print $2 }' "$work/sink.out")
refused=$(awk '/^accepted/ { print $4 }' "$work/sink.out")
dropped=$(awk '/^accepted/ { print $6 }' "$work/sink.out")
outbox=$(find "$work/state/tolvane/outbox" -name '*.mail' 2>/dev/null | wc -l)
mailed_ok=$(grep -c 'sent to 127.0.0.1' "$work/stderr.log" || true)
skipped=$(grep -c 'previous mail is still being sent' "$work/stderr.log" || true)
from=$(( total / 10 < 100 ? total / 10 : 100 ))
read -r rss0 fd0 < <(awk -v c="$from" '$1 >= c { print $2, $3; exit }' "$work/samples")
read -r rss1 fd1 < <(tail -1 "$work/samples" | awk '{ print $2, $3 }')
# A sample taken while a mail is on its way holds its connection too: a leak raises the fewest
# descriptors seen, a connection in flight does not. Thirty samples from cycle 100, and the last
# thirty.
fdfloor0=$(awk -v c="$from" '$1 >= c { print $3 }' "$work/samples" | head -30 | sort -n | head -1)
fdfloor1=$(tail -30 "$work/samples" | awk '{ print $3 }' | sort -n | head -1)
replaced=$(( total - skipped - mailed_ok - outbox ))
echo "cycles $total in ${seconds} s (minute ${minute_ms} ms); sink: accepted $accepted, 451 $refused, dropped $dropped"
echo "reports: sent $mailed_ok, in the outbox at the end $outbox, replaced by a newer one $replaced, not composed (previous mail still sending) $skipped"
echo "RSS from cycle $from: ${rss0} kB -> ${rss1} kB ($(( rss1 - rss0 )) kB); fds ${fd0} -> ${fd1} ($(( fd1 - fd0 ))), fewest of thirty samples ${fdfloor0} -> ${fdfloor1}"
lost=0
# The newest report is accepted or waits in the outbox; each older one was replaced by it.
last_sent=$(grep -n 'sent to 127.0.0.1' "$work/stderr.log" | tail -1 | cut -d: -f1)
last_cycle=$(grep -n 'report composed; mailing it' "$work/stderr.log" | tail -1 | cut -d: -f1)
if (( outbox == 0 )) && (( ${last_sent:-0} < ${last_cycle:-0} )); then lost=1; fi
(( lost == 0 )) && echo "none lost" || echo "GOAL MISSED: the newest report is neither sent nor in the outbox"
(( rss1 - rss0 <= 1024 )) || echo "GOAL MISSED: RSS grew by more than 1 MB"
(( fdfloor1 - fdfloor0 <= 0 )) || echo "GOAL MISSED: descriptors grew"
