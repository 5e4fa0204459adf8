#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [seconds per target]   (default 600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j2 >/dev/null
for target in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "== $name (${seconds}s)"
  log="$root/build-fuzz/$name.log"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$name-" \
      "$corpus" $seeds >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  else
    tail -n 40 "$log"
    failed=1
  fi
done
exit "${failed:-0}"
