#!/usr/bin/env bash
# Installs what the tests need, then builds Velmor and runs every check, in
# build folders of its own (build/ is left to the README's build):
#   build-clang     clang++, warnings as errors, AddressSanitizer and
#                   UndefinedBehaviorSanitizer, the fuzz targets too: the
#                   whole suite, then each fuzz target for 25 seconds
#   build-test-gcc  g++, warnings as errors: the whole suite
# and, before them, a check that every include goes down the layers.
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

start=$SECONDS
mkdir -p build-clang build-test-gcc
rm -f build-clang/ctest.log build-test-gcc/ctest.log

# Each folder of the program uses only the folders below it (docs/layout.md).
stage "layers: every include goes down" build-test-gcc/layers.log python3 scripts/check_layers.py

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

echo "All stages took $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s."
# The test runner's summary closes the output.
[ -f build-test-gcc/ctest.log ] && grep -A 8 -E '^[0-9]+% tests passed' build-test-gcc/ctest.log
exit "$failed"
