#!/usr/bin/env bash
# Times the program's runs against a caller log of a year of a busy BBS
# (bench/make_caller_log.py), next to cat reading the whole log into
# /dev/null, in the same session and with a warm cache:
#
#   first     letters TU after node 1's call, on a new system: the first run
#             that meets the log takes in its last 90 days
#   per-call  letters TU after node 1's next call, one more record in the log
#             (the one the last-user file names): the log is read from where
#             the last run left it
#
# For each case: the best elapsed time of velmor and of cat over RUNS runs,
# their ratio, the peak resident memory of velmor and, with CALLGRIND=1, the
# instruction counts under callgrind.
#
# Usage: bench/run_log_bench.sh [path/to/velmor]
# Environment: RUNS (default 7), CALLGRIND=1 to count instructions too,
#              NODES, CALLS (a day on each node), DAYS, USERS for another
#              shape (default 16 nodes, 500 calls, 365 days, 20,000 users),
#              KEEP=DIR to keep the generated BBS in DIR.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
velmor="$(realpath "${1:-$here/../build/velmor}")"
runs="${RUNS:-7}"
callgrind="${CALLGRIND:-0}"
nodes="${NODES:-16}" calls="${CALLS:-500}" days="${DAYS:-365}" users="${USERS:-20000}"

source "$here/timing.sh"
make_top
dir="$top/log"
rm -rf "$dir"
python3 "$here/make_caller_log.py" "$dir" --users "$users" --nodes "$nodes" --calls "$calls" \
  --days "$days" --ctl "$here/../examples/velmor.ctl"
cd "$dir"
mkdir -p out
log_size="$(stat -c %s callers.bbs)"
cp -p LASTUS01.BBS LASTUS01.first

# What the program makes: the store of this program, or the files of the
# one before it.
made=(velmor.cfg velmor.ctk velmor.db velmor.db-wal velmor.db-shm velmor.ids velmor.dat
      velmor2.dat lastcall.dat USAGE*.DAT INBOX*.DAT)

# A new system: nothing but the BBS's files, the log as made.
fresh() {
  rm -f "${made[@]}" velmor.log
  truncate -s "$log_size" callers.bbs
  cp -p LASTUS01.first LASTUS01.BBS
  sync
}

# The system after its first run, and node 1's next call: one more record in
# the log, named by the last-user file as well.
next_call() {
  rm -f velmor.db-wal velmor.db-shm  # a log goes only with its own store
  cp -p state/* .
  rm -f INBOX*.DAT
  truncate -s "$log_size" callers.bbs
  python3 - <<'PY'
import struct, time
now = time.localtime()
date = ((now.tm_year - 1980) << 9) | (now.tm_mon << 5) | now.tm_mday
sec = now.tm_hour * 3600 + now.tm_min * 60
on, off = max(sec - 120, 0), max(sec - 30, 0)
t = lambda s: ((s // 3600) << 11) | ((s // 60 % 60) << 5) | (s % 60 // 2)
with open("LASTUS01.first", "rb") as f:
    user = bytearray(f.read())
calls = struct.unpack_from("<H", user, 128)[0] + 1
struct.pack_into("<H", user, 128, calls)
struct.pack_into("<H", user, 162, 2)
struct.pack_into("<HH", user, 192, date, t(on))
with open("LASTUS01.BBS", "wb") as f:
    f.write(user)
r = bytearray(128)
r[0:36] = user[0:36]
r[36:72] = user[36:72]
struct.pack_into("<HHHHHH", r, 72, date, t(on), date, t(off), 1, 0x8000)
struct.pack_into("<H", r, 104, calls)
with open("callers.bbs", "ab") as f:
    f.write(r)
PY
  sync
}

args=(TU LASTUS01.BBS USER.BBS out/ /n1 /b14400 /fvelmor.log)
measure() {
  local name="$1" prepare="$2" vt ct rss vi ci
  time_case "$prepare" callers.bbs -- "${args[@]}"
  awk -v n="$name" -v vt="$vt" -v ct="$ct" -v rss="$rss" -v vi="$vi" -v ci="$ci" \
      -v b="$(stat -c %s callers.bbs)" 'BEGIN {
    printf "| %-8s | %11d | %8.3f | %8.3f | %6.2f | %6.1f | %13s | %11s |\n",
           n, b, vt, ct, vt / ct, rss / 1024, vi, ci
  }'
}

echo "velmor: $velmor"
echo "machine: $(uname -srm), $(nproc) CPU(s), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "date: $(date '+%Y-%m-%d %H:%M'), best of $runs runs; $nodes nodes, $calls calls a day each, $days days"
echo
echo "| case     | log B       | velmor s | cat s    | ratio  | RSS MB | velmor Ir     | cat Ir      |"
echo "|----------|-------------|----------|----------|--------|--------|---------------|-------------|"
measure first fresh
grep -a "met for the first time" velmor.log | sed 's/^.*VLM  /  /' >&2
fresh
"$velmor" "${args[@]}" >/dev/null
mkdir -p state
for f in "${made[@]}"; do [[ -e "$f" ]] && cp -p "$f" state/; done
measure per-call next_call
