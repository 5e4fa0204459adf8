#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while; see
# fuzz/README.md.
#   fuzz/run.sh [seconds per target [target ...]]   (600 s, every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
limit=5
# ASan keeps 256 MB of freed memory from reuse by default, so that nearly
# every allocation of a long session touches fresh pages; 16 MB still holds
# what one input frees, and halves the time of the heaviest targets. Options
# already set come after and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j2 >/dev/null
for target in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  if [ $# -gt 0 ] && [[ " $* " != *" ${name#fuzz_} "* ]]; then continue; fi
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "== $name (${seconds}s)"
  log="$root/build-fuzz/$name.log"
  # A run of one input that takes longer than $limit seconds is a finding
  # (a hang), as a crash is. Inputs that take long (a run of 255 nodes) are
  # tried less often than quick ones. The targets' own output is closed. The
  # time taken tells the rate a second of the clock (which other work on the
  # machine lowers) from the rate a second of processor time.
  TIMEFORMAT='%R %U %S'
  if { time "$target" -max_total_time="$seconds" -timeout="$limit" -entropic_scale_per_exec_time=1 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$name-" \
      "$corpus" $seeds >"$log" 2>&1; } 2>"$log.time"; then
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    awk -v units="${units:-0}" '{ printf "inputs a second: %d (%d a second of processor time)\n",
                                   units / $1, units / ($2 + $3) }' "$log.time"
  else
    tail -n 40 "$log"
    failed=1
  fi
done
exit "${failed:-0}"
