#!/usr/bin/env bash
# Installs what the tests need, then builds Velmor and runs every check, in
# build folders of its own (build/ is left to the README's build):
#   build-clang     clang++, warnings as errors, AddressSanitizer and
#                   UndefinedBehaviorSanitizer, the fuzz targets too: the
#                   whole suite, then each fuzz target for 25 seconds
#   build-test-gcc  g++, warnings as errors: the whole suite
#   build-release-check  g++, the README's Release build (-O3, no tests):
#                   it must print no warning; kept between runs
# and, before them, a check that every include goes down the layers and
# one that every manual page renders without a warning (where groff is).
# A line when each stage begins, naming its log, and one when it ends, pass
# or FAIL; then the test runner's summary.
# The exit code is 0 only when every stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v python3 >/dev/null || need+=(python3)
[ -n "$(faketime_library)" ] || need+=(faketime)
command -v chromium >/dev/null || need+=(chromium)
python3 -c 'import jsonschema' 2>/dev/null || need+=(python3-jsonschema)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing with apt-get: ${need[*]}"
  case " ${need[*]} " in *" faketime "*)
    echo "  faketime: the whole-program tests run the program at set times" ;;
  esac
  case " ${need[*]} " in *" chromium "*)
    echo "  chromium: a test renders the HTML export in a browser" ;;
  esac
  case " ${need[*]} " in *" python3-jsonschema "*)
    echo "  python3-jsonschema: a test checks vl_stats.json against its schema" ;;
  esac
  install_packages "${need[@]}" || exit 1
fi

failed=0
# stage NAME LOG COMMAND...: says what it begins and where its output goes
# (a build can be silent for many minutes), runs the command with its output
# in LOG and says how it went.
stage() {
  local name=$1 log=$2 start=$SECONDS
  shift 2
  printf '....  %s: started %s, output in %s\n' "$name" "$(date +%H:%M:%S)" "$log"
  if "$@" >"$log" 2>&1; then
    printf 'pass  %s (%d s)\n' "$name" $((SECONDS - start))
    return 0
  fi
  printf 'FAIL  %s (%d s); the end of %s:\n' "$name" $((SECONDS - start)) "$log"
  tail -n 40 "$log" | sed 's/^/      /'
  failed=1
  return 1
}

# build DIR CMAKE-OPTION...: configures and builds every target.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVELMOR_WERROR=ON -DVELMOR_TESTS=ON "$@" &&
    cmake --build "$dir" -j2
}

# Every manual page renders without a warning from groff; prints the
# warnings of each page that has some.
man_pages() {
  local page warnings clean=0
  for page in man/*.1 man/*.5; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { printf '%s:\n%s\n' "$page" "$warnings"; clean=1; }
  done
  return "$clean"
}

# The README's Release build, which a new user runs first: no warning at
# -O3 either. The folder is kept, so only what changed is built again; with
# warnings as errors a file that warns leaves no object and is compiled
# (and warns) again on the next run, where a mere warning would be built
# once and not seen again.
release_build() {
  local out=build-release-check/output.log
  { cmake -S . -B build-release-check -G Ninja -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_WERROR=ON &&
    cmake --build build-release-check -j2 -- -k 0; } >"$out" 2>&1
  local built=$?
  cat "$out"
  if grep -q 'warning:' "$out"; then
    echo "The Release build warns (above)."
    return 1
  fi
  return "$built"
}

start=$SECONDS
mkdir -p build-clang build-test-gcc build-release-check
rm -f build-clang/ctest.log build-test-gcc/ctest.log

# Each folder of the program uses only the folders below it (docs/layout.md).
stage "layers: every include goes down" build-test-gcc/layers.log python3 scripts/check_layers.py
if command -v groff >/dev/null; then
  stage "manual pages render without warnings (groff -ww)" build-test-gcc/man-pages.log man_pages
else
  echo "skip  manual pages: groff is not installed, their warnings are not checked"
fi

# -O1: quick to build, fast enough under the sanitizers and the fuzzer.
if stage "clang++ build, warnings as errors, sanitizers, fuzz targets" build-clang/build.log \
    build build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVELMOR_FUZZ=ON; then
  ASAN_OPTIONS=detect_leaks=1 stage "sanitizer suite (address, undefined)" build-clang/ctest.log \
    ctest --test-dir build-clang -j2 --output-on-failure
  echo "....  fuzz targets: started $(date +%H:%M:%S), 25 seconds each, two at a time"
  FUZZ_BUILD=build-clang bash fuzz/run.sh 25 || failed=1
fi

if stage "g++ build, warnings as errors" build-test-gcc/build.log \
    build build-test-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  stage "g++ suite" build-test-gcc/ctest.log ctest --test-dir build-test-gcc -j2 --output-on-failure
fi

stage "g++ Release build as in the README, no warnings" build-release-check/build.log release_build

echo "All stages took $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s."
# The test runner's summary closes the output.
[ -f build-test-gcc/ctest.log ] && grep -A 8 -E '^[0-9]+% tests passed' build-test-gcc/ctest.log
exit "$failed"
