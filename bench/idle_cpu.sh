#!/usr/bin/env bash
# Idle cost of polling: runs `tolvane-nox --headless` (or `tolvane --headless`: the program
# given) with a 1-minute period for SECONDS (default
# 30, at least 20; below 60 no cycle is due, so this is the waiting cost), then reports its
# CPU time as a share of one core and its peak RSS, and stops it with SIGTERM.
#
#   bench/idle_cpu.sh PATH_TO_TOLVANE_NOX_OR_TOLVANE [SECONDS]
#   AVIS=termine,deconnecte,arrete bench/idle_cpu.sh PATH_TO_TOLVANE_NOX_OR_TOLVANE [SECONDS]
#   AC=1 bench/idle_cpu.sh PATH_TO_TOLVANE_NOX_OR_TOLVANE [SECONDS]
#
# With AVIS set, config.ini gets `avis=$AVIS` (alerts watched) and, as a running eMule does,
# onlinesig.dat is rewritten every 5 s during the run, so the watcher's wake-ups are counted.
# With AC=1, config.ini names a submission server on loopback and, in `ac`, a CA certificate
# made by openssl for the run: the authority file a waiting program need not decode yet.
#
# CPU time comes from /proc/PID/stat (utime+stime, clock ticks) and, with nanosecond
# resolution, from /proc/PID/task/*/schedstat; the share is measured from 2 s after start
# (start-up excluded) to the end, and also given for the whole run. Peak RSS is VmHWM.
# Goal for tolvane-nox: <= 0.1 % of a core, <= 12 MB. Exits non-zero when the run itself
# fails (the program dies, or does not stop cleanly on SIGTERM); a missed goal is printed,
# not an error.
set -euo pipefail

tolvane=${1:?usage: idle_cpu.sh PATH_TO_TOLVANE [SECONDS]}
seconds=${2:-30}
warmup=2
[[ -x $tolvane ]] || { echo "FAILED: $tolvane is not an executable" >&2; exit 1; }
(( seconds >= 20 )) || { echo "FAILED: run for at least 20 s" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tolvane-bench-idle-XXXXXX)
pid=""
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; fi
  if [[ -n ${rewriter:-} ]]; then kill "$rewriter" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 - "$here/../tests/e2e" "$work" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import emule_fixture
from pathlib import Path
work = Path(sys.argv[2])
emule = emule_fixture.write_emule_dir(work / "emule", "Idle bench", emule_fixture.standard_downloads())
emule_fixture.write_config(work / "config.ini", "idle@sender.invalid", "idle@bench.invalid", 1, emule.root)
EOF
if [[ -n ${AC:-} ]]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=idle-bench-ca -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  printf 'serveur=127.0.0.1\nac=%s\n' "$work/ca.pem" >>"$work/config.ini"
fi
rewriter=""
if [[ -n ${AVIS:-} ]]; then
  printf 'avis=%s\n' "$AVIS" >>"$work/config.ini"
  ( while sleep 5; do printf '1|Bench|10.0.0.1|4661\n1.0|2.0|3' >"$work/emule/onlinesig.dat"; done ) &
  rewriter=$!
fi

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # fields after "(comm)" have no blanks here
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
now_ns() { date +%s%N; }

QT_QPA_PLATFORM=offscreen "$tolvane" --headless --config "$work/config.ini" 2>"$work/stderr.log" &
pid=$!
start_ns=$(now_ns)
sleep "$warmup"
kill -0 "$pid" 2>/dev/null || { echo "FAILED: tolvane --headless exited early:" >&2; cat "$work/stderr.log" >&2; exit 1; }
t0_ns=$(now_ns); ticks0=$(cpu_ticks "$pid"); ns0=$(cpu_ns "$pid")
sleep $(( seconds - warmup ))
kill -0 "$pid" 2>/dev/null || { echo "FAILED: tolvane --headless exited during the run:" >&2; cat "$work/stderr.log" >&2; exit 1; }
t1_ns=$(now_ns); ticks1=$(cpu_ticks "$pid"); ns1=$(cpu_ns "$pid")
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")

kill -TERM "$pid"
stop_began=$(now_ns)
status=0
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAILED: still running 10 s after SIGTERM" >&2
  kill -KILL "$pid"; wait "$pid" || true; pid=""; exit 1
fi
wait "$pid" || status=$?
pid=""
stop_ms=$(( ($(now_ns) - stop_began) / 1000000 ))

awk -v t0="$t0_ns" -v t1="$t1_ns" -v start="$start_ns" -v k0="$ticks0" -v k1="$ticks1" \
    -v n0="$ns0" -v n1="$ns1" -v hz="$ticks_per_s" -v hwm="$hwm_kb" -v thr="$threads" \
    -v stop_ms="$stop_ms" -v status="$status" 'BEGIN {
  wall = (t1 - t0) / 1e9
  idle_ticks_pct = 100 * (k1 - k0) / hz / wall
  idle_ns_pct = 100 * (n1 - n0) / 1e9 / wall
  whole_pct = 100 * (n1 / 1e9) / ((t1 - start) / 1e9)
  printf "measured idle span:       %.1f s (after %.0f s of start-up)\n", wall, (t0 - start) / 1e9
  printf "CPU share, /proc stat:    %.3f %% of one core (%d ticks of 1/%d s)\n", idle_ticks_pct, k1 - k0, hz
  printf "CPU share, schedstat:     %.4f %% of one core (%.1f ms)\n", idle_ns_pct, (n1 - n0) / 1e6
  printf "CPU share, whole run:     %.4f %% (start-up included, %.1f ms)\n", whole_pct, n1 / 1e6
  printf "peak RSS (VmHWM):         %.1f MB (%d kB), %d threads\n", hwm / 1024, hwm, thr
  printf "stop on SIGTERM:          exit %d after %d ms\n", status, stop_ms
  printf "goal <= 0.1 %% CPU:        %s\n", (idle_ns_pct <= 0.1 ? "met" : "MISSED")
  printf "goal <= 12 MB RSS:        %s\n", (hwm / 1024 <= 12 ? "met" : "MISSED")
}'
if (( status != 0 )); then
  echo "FAILED: tolvane --headless exited with status $status after SIGTERM" >&2
  sed 's/^/  /' "$work/stderr.log" | tail -20 >&2
  exit 1
fi
