#!/usr/bin/env bash
# Times letter R over a user file of 1,000,000 records against cat reading
# the same file, with a warm cache, and shows the peak memory of the scan.
# Usage: bench/user_scan.sh [path/to/velmor] [records] [runs]
# The best of the runs counts: on a shared machine the others wait for CPU.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
velmor="$(realpath "${1:-$here/../build/velmor}")"
records="${2:-1000000}"
runs="${3:-7}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out
python3 "$here/make_user_file.py" USER.BBS "$records"
echo "user file: $(stat -c %s USER.BBS) bytes, $records records"

# Prints "elapsed cpu" in seconds (cpu = user + system) of one command; the
# elapsed time to the microsecond (cat of the file takes under 10 ms on a
# fast machine), the cpu time as `time` gives it, to the millisecond.
TIMEFORMAT='%U %S'
measure() {
  local t
  t=$( {
    t0="$EPOCHREALTIME"
    time "$@" >/dev/null 2>&1
    t1="$EPOCHREALTIME"
    echo "$(( ${t1/./} - ${t0/./} ))"
  } 2>&1 )
  awk 'NR == 1 { cpu = $1 + $2 } NR == 2 { printf "%.4f %.3f\n", $1 / 1e6, cpu }' <<<"$t"
}

# Warm the cache and make the settings file (from the example control
# file), so that every timed run is alike.
cp "$here/../examples/velmor.ctl" .
cat USER.BBS >/dev/null
"$velmor" R maint USER.BBS out/ /x >/dev/null

# The same run over an empty user file: what letter R costs besides the
# reading (start, settings, six report files).
: >EMPTY.BBS
cat_runs=()
scan_runs=()
empty_runs=()
for ((i = 0; i < runs; i++)); do
  cat_runs+=("$(measure cat USER.BBS)")
  scan_runs+=("$(measure "$velmor" R maint USER.BBS out/ /x)")
  empty_runs+=("$(measure "$velmor" R maint EMPTY.BBS out/ /x)")
done
/usr/bin/time -v "$velmor" R maint USER.BBS out/ /x 2>time.txt >/dev/null
peak_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)

best() { printf '%s\n' "$@" | sort -n -k"$column" | head -1 | cut -d' ' -f"$column"; }
column=1; cat_real=$(best "${cat_runs[@]}"); scan_real=$(best "${scan_runs[@]}")
empty_real=$(best "${empty_runs[@]}")
column=2; cat_cpu=$(best "${cat_runs[@]}"); scan_cpu=$(best "${scan_runs[@]}")
empty_cpu=$(best "${empty_runs[@]}")
echo "cat  runs (elapsed cpu): $(printf '[%s] ' "${cat_runs[@]}")"
echo "scan runs (elapsed cpu): $(printf '[%s] ' "${scan_runs[@]}")"
echo "empty file runs:         $(printf '[%s] ' "${empty_runs[@]}")"
awk -v cr="$cat_real" -v sr="$scan_real" -v cc="$cat_cpu" -v sc="$scan_cpu" -v p="$peak_kib" \
    -v er="$empty_real" -v ec="$empty_cpu" 'BEGIN {
  printf "elapsed: cat %.4f s, scan %.4f s, ratio %.2f\n", cr, sr, (cr > 0 ? sr / cr : 0)
  printf "cpu:     cat %.3f s, scan %.3f s, ratio %.2f\n", cc, sc, (cc > 0 ? sc / cc : 0)
  printf "R over an empty file: %.4f s elapsed, %.3f s cpu\n", er, ec
  printf "reading alone (scan - empty): %.4f s elapsed (ratio %.2f), %.3f s cpu (ratio %.2f)\n",
         sr - er, (cr > 0 ? (sr - er) / cr : 0), sc - ec, (cc > 0 ? (sc - ec) / cc : 0)
  printf "peak RSS of the scan: %d KiB (%.1f MB)\n", p, p / 1024
}'
