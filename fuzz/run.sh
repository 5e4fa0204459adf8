#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while, as many at
# once as there are cores; one line for each, pass or FAIL, with its rate.
# See fuzz/README.md.
#   fuzz/run.sh [seconds per target [target ...]]   (600 s, every target)
# FUZZ_BUILD names a build folder configured with -DVELMOR_FUZZ=ON to use
# instead of build-fuzz/ (scripts/test.sh hands over its clang build).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
# A run of one input that takes longer than this many seconds is a finding
# (a hang), as a crash is.
limit=5
# ASan keeps 256 MB of freed memory from reuse by default, so that nearly
# every allocation of a long session touches fresh pages; 16 MB still holds
# what one input frees, and halves the time of the heaviest targets. Options
# already set come after and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
if [ -z "${FUZZ_BUILD:-}" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" -j2 >/dev/null || { echo "FAIL  fuzz targets do not build"; exit 1; }
# The targets work in folders of their own: every path is made absolute.
build="$(cd "$build" && pwd)"

# One target; its line is written in one piece, so that lines of targets
# that end together do not mix. Inputs that take long (a run of 255 nodes)
# are tried less often than quick ones; the targets' own output is closed.
# The time taken tells the rate a second of the clock (which other work on
# the machine lowers) from the rate a second of processor time.
run_target() {
  local target=$1 name seeds log units
  name="$(basename "$target")"
  mkdir -p "$build/corpus/$name"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  log="$build/$name.log"
  rm -f "$build/$name.failed"
  TIMEFORMAT='%R %U %S'
  if { time "$target" -max_total_time="$seconds" -timeout="$limit" \
      -entropic_scale_per_exec_time=1 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$build/corpus/$name" $seeds >"$log" 2>&1; } \
      2>"$log.time"; then
    units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    printf 'pass  %s, %s s: %s runs (%s), peak %s MB\n' "$name" "$seconds" "${units:-0}" \
      "$(awk -v units="${units:-0}" '{ printf "%d a second, %d a second of processor time",
                                        units / $1, units / ($2 + $3) }' "$log.time")" \
      "$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")"
  else
    touch "$build/$name.failed"
    printf 'FAIL  %s; the end of %s:\n%s\n' "$name" "$log" \
      "$(tail -n 40 "$log" | sed 's/^/      /')"
  fi
}

targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  if [ $# -gt 0 ] && [[ " $* " != *" ${name#fuzz_} "* ]]; then continue; fi
  targets+=("$target")
done
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
  run_target "$target" &
done
wait
failed=0
for target in "${targets[@]}"; do
  [ -e "$build/$(basename "$target").failed" ] && failed=1
done
exit "$failed"
