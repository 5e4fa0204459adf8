#!/usr/bin/env bash
# Times the program's runs on three made-up BBSes against cat reading the
# same input files into /dev/null, in the same session and with a warm cache.
#
#   per-call  letters TU with a new caller in LASTUS01.BBS (node 1)
#   full      letters R A T Y U+ O+ N I, no new caller
#   full+json the same with letter J (the statistics as JSON)
#   scan      letter R alone, no new caller
#   repeat    the full run again with nothing changed since the last one
#
# The runs are those of the batch files in the README: console on (into
# /dev/null here) and an activity log.
#
# A report that comes out as it is on file is not written again. So that
# per-call, full and scan time the writing of every report, as when the
# data behind all of them has changed, the reports on file are altered
# (their last byte) before each of those runs; repeat times the run that
# finds every report unchanged.
#
# For each case: the best elapsed time of velmor and of cat over RUNS runs
# (on a shared machine the other runs wait for CPU), their ratio, the peak
# resident memory of velmor (/usr/bin/time) and the instruction counts of
# velmor and of cat under callgrind, which do not depend on the machine's
# load.
#
# Usage: bench/run_bench.sh [path/to/velmor] [small|busy|huge]...
# Environment: RUNS (default 7), CALLGRIND=0 to leave out callgrind,
#              KEEP=DIR to keep the generated BBSes in DIR, and with
#              REUSE=1 to use the ones an earlier session kept there.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
velmor="$(realpath "${1:-$here/../build/velmor}")"
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(small busy huge)
runs="${RUNS:-7}"
callgrind="${CALLGRIND:-1}"

source "$here/timing.sh"
make_top

# users nodes callers-a-day days-of-usage
declare -A shape=(
  [small]="200 1 20 90"
  [busy]="20000 16 500 90"
  [huge]="1000000 255 5000 90"
)


# On a BBS the runs are minutes apart, and the reports that a run replaces
# are on the disk by then: replacing a file whose blocks are still only in
# memory is far cheaper, and back-to-back runs would time that instead.
settle_disk() { sync; }

# Puts back what a per-call run changes, and makes the caller new: the
# last-user file names a call that the program has not taken in (one more
# call).
# The store's log and its index go with the store: a log left from another
# run beside the store put back would be read into it.
put_back() {
  rm -f velmor.db-wal velmor.db-shm
  cp -p state/* .
}

restore() {
  put_back
  python3 - LASTUS01.BBS <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(128)
    calls = int.from_bytes(f.read(2), "little")
    f.seek(128)
    f.write(((calls + 1) & 0xFFFF).to_bytes(2, "little"))
PY
  settle_disk
}

# The same, with no new caller: the last-user file's call is taken in.
settle() {
  put_back
  settle_disk
}

# Alters the last byte of every report on file, in place.
alter_reports() { python3 "$here/alter_reports.py" out; }

restore_changed() {
  alter_reports
  restore
}

settle_changed() {
  alter_reports
  settle
}

# measure NAME PREPARE FILES... -- ARGS...: one line of the table.
measure() {
  local name="$1" prepare="$2"
  shift 2
  local files=()
  while [[ "$1" != "--" ]]; do files+=("$1"); shift; done
  shift
  local vt ct rss vi ci
  time_case "$prepare" "${files[@]}" -- "$@"
  local bytes
  bytes="$(cat "${files[@]}" | wc -c)"
  awk -v s="$size" -v n="$name" -v vt="$vt" -v ct="$ct" -v rss="$rss" -v vi="$vi" -v ci="$ci" \
      -v b="$bytes" 'BEGIN {
    ratio = ct > 0 ? sprintf("%.2f", vt / ct) : "-"
    iratio = (ci != "-" && ci > 0) ? sprintf("%.2f", vi / ci) : "-"
    printf "| %-5s | %-9s | %10d | %8.4f | %8.4f | %5s | %7.1f | %13s | %11s | %5s |\n",
           s, n, b, vt, ct, ratio, rss / 1024, vi, ci, iratio
  }'
}

echo "velmor: $velmor"
echo "machine: $(uname -srm), $(nproc) CPU(s), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "date: $(date '+%Y-%m-%d %H:%M'), best of $runs runs"
echo
echo "| size  | case      | input B    | velmor s | cat s    | ratio | RSS MB  | velmor Ir     | cat Ir      | Ir x  |"
echo "|-------|-----------|------------|----------|----------|-------|---------|---------------|-------------|-------|"
for size in "${sizes[@]}"; do
  read -r users nodes callers days <<<"${shape[$size]}"
  dir="$top/$size"
  if [[ "${REUSE:-0}" == 1 && -d "$dir/state" ]]; then
    # Made by an earlier session: put the lists back, make the settings anew.
    cd "$dir"
    put_back
    rm -rf state velmor.cfg
  else
    rm -rf "$dir"
    python3 "$here/make_bbs.py" "$dir" --users "$users" --nodes "$nodes" --callers "$callers" \
      --days "$days" --ctl "$here/../examples/velmor.ctl"
    cd "$dir"
  fi
  mkdir -p out
  # The first run makes the settings file from the control file and takes
  # the last caller's call in (the store, velmor.db, of a program that has
  # one; velmor.ids of the one before).
  "$velmor" TU LASTUS01.BBS USER.BBS out/ /n1 /x >/dev/null
  usage=(USAGE*.DAT)
  mkdir state
  cp -p velmor.cfg velmor.dat lastcall.dat USAGE01.DAT LASTUS01.BBS state/
  for made in velmor.db velmor.db-wal velmor.ids; do
    if [[ -e "$made" ]]; then cp -p "$made" state/; fi
  done
  # Every report on file before the first timed run, as on a BBS that has
  # been running for a while.
  settle
  "$velmor" "RATYU+O+NIJ" LASTUS01.BBS USER.BBS out/ /n1 /x >/dev/null

  measure per-call restore_changed LASTUS01.BBS velmor.cfg velmor.dat lastcall.dat \
    "${usage[@]}" -- TU LASTUS01.BBS USER.BBS out/ /n1 /b14400 /fvelmor.log
  measure full settle_changed USER.BBS velmor.cfg velmor.dat velmor2.dat lastcall.dat \
    "${usage[@]}" -- "RATYU+O+NI" LASTUS01.BBS USER.BBS out/ /n1 /fvelmor.log
  measure full+json settle_changed USER.BBS velmor.cfg velmor.dat velmor2.dat lastcall.dat \
    "${usage[@]}" -- "RATYU+O+NIJ" LASTUS01.BBS USER.BBS out/ /n1 /fvelmor.log
  measure scan settle_changed USER.BBS velmor.cfg -- R LASTUS01.BBS USER.BBS out/ /n1 /fvelmor.log
  measure repeat settle USER.BBS velmor.cfg velmor.dat velmor2.dat lastcall.dat "${usage[@]}" -- \
    "RATYU+O+NI" LASTUS01.BBS USER.BBS out/ /n1 /fvelmor.log
  cd "$top"
done
