#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while, as many at
# once as there are cores; one line for each, pass or FAIL.
#   fuzz/run.sh [seconds per target]   (default 600)
# FUZZ_BUILD names a build folder configured with -DVELMOR_FUZZ=ON to use
# instead of build-fuzz/ (scripts/test.sh hands over its clang build).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
if [ -z "${FUZZ_BUILD:-}" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" -j2 >/dev/null || { echo "FAIL  fuzz targets do not build"; exit 1; }
# The targets work in folders of their own: every path is made absolute.
build="$(cd "$build" && pwd)"

# One target; its line is written in one piece, so that lines of targets
# that end together do not mix.
run_target() {
  local target=$1 name seeds log
  name="$(basename "$target")"
  mkdir -p "$build/corpus/$name"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  log="$build/$name.log"
  rm -f "$build/$name.failed"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$name-" \
      "$build/corpus/$name" $seeds >"$log" 2>&1; then
    printf 'pass  %s, %s s: %s runs, peak %s MB\n' "$name" "$seconds" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
      "$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")"
  else
    touch "$build/$name.failed"
    printf 'FAIL  %s; the end of %s:\n%s\n' "$name" "$log" \
      "$(tail -n 40 "$log" | sed 's/^/      /')"
  fi
}

targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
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
