#!/bin/sh
# Per-file cost of `tolvane --report` against `cat` of the same files.
#   (report on N files - report on an empty directory) / (cat of N files - cat of one file)
# Goal: ratio <= 1.0. Also prints the whole-process time and peak RSS of the report.
#
#   bench/report_speed.sh BUILD_DIR [COUNT=10000]
# BUILD_DIR holds `tolvane` and `bench_gen_partmet` (a Release build, e.g. build-rel).
set -eu
build=${1:?usage: report_speed.sh BUILD_DIR [COUNT]}
count=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An eMule directory: settings naming the temporary directory, a connected signature.
make_emule_dir() {
    mkdir -p "$1/Temp"
    printf '[eMule]\r\nNick=bench\r\nTempDir=Temp\r\nOnlineSignature=1\r\n' > "$1/preferences.ini"
    printf '1|Server|10.0.0.1|4661\r\n10.0|2.0|3' > "$1/onlinesig.dat"
}
make_emule_dir "$work/full"
make_emule_dir "$work/empty"
"$build/bench_gen_partmet" "$work/full/Temp" "$count"
cat "$work"/full/Temp/*.part.met > /dev/null  # warm the page cache

now() { date +%s.%N; }
# Best of five runs of a command, in seconds.
best_of_5() {
    best=""
    for _ in 1 2 3 4 5; do
        start=$(now)
        "$@" > /dev/null
        end=$(now)
        best=$(echo "$start $end $best" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
    done
    echo "$best"
}
report() { "$build/tolvane" --report --emule-dir "$1" --config "$work/config.ini"; }
cat_all() { find "$work/full/Temp" -name '*.part.met' -exec cat {} + ; }
cat_one() { cat "$work/full/Temp/00000.part.met"; }

t_full=$(best_of_5 report "$work/full")
t_empty=$(best_of_5 report "$work/empty")
t_cat_all=$(best_of_5 cat_all)
t_cat_one=$(best_of_5 cat_one)
rss=$(/usr/bin/time -f %M "$build/tolvane" --report --emule-dir "$work/full" \
      --config "$work/config.ini" 2>&1 >/dev/null | tail -1)

awk -v f="$t_full" -v e="$t_empty" -v ca="$t_cat_all" -v co="$t_cat_one" -v n="$count" -v rss="$rss" 'BEGIN {
    per_report = (f - e) / n; per_cat = (ca - co) / n
    printf "files                 %d\n", n
    printf "report, %d files     %.3f s (empty directory %.3f s)\n", n, f, e
    printf "cat, %d files        %.3f s (one file %.3f s)\n", n, ca, co
    printf "per file: report %.2f us, cat %.2f us\n", per_report * 1e6, per_cat * 1e6
    printf "ratio                 %.2f (goal <= 1.0)\n", per_report / per_cat
    printf "peak RSS of report    %d KiB\n", rss
}'
