#!/usr/bin/env bash
# The demo runs twice in a row into its own folder, every run of velmor done
# without errors and the statistics counted from before the calls, and
# leaves alone a folder it did not make.
#   tests/demo_test.sh BUILD_DIR
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export VELMOR_BUILD=$1 DEMO_DAYS=2 DEMO_NODES=2
# A sanitizer build's program runs with faketime's library loaded ahead of
# the sanitizer runtime, which must not read the clock before faketime is set
# up (tests/test_util.cc says why).
export ASAN_OPTIONS="verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$tmp/out" ] && tail -n 30 "$tmp/out"
  exit 1
}

for round in 1 2; do
  bash "$repo/scripts/demo.sh" "$tmp/demo" >"$tmp/out" 2>&1 || fail "round $round: exit code $?"
  grep -q "all done without errors" "$tmp/out" || fail "round $round: runs failed"
  stats=$("$VELMOR_BUILD/velmor-view" --text "$tmp/demo/reports/vl_sys.bbs") ||
    fail "round $round: no statistics report"
  # The statistics count from before the calls: the calls a day are those
  # of the plan over its two days (less a minute and a half), less the
  # sysop's own (local, speed 0), which are not counted.
  planned=$(awk '$1 !~ /^#/ && $3 == "call" && $5 != 0' "$tmp/demo/calls.plan" | wc -l)
  per_day=$(sed -n 's/^│ Calls *│ *[0-9,]* *│ *\([0-9,.]*\) .*/\1/p' <<<"$stats")
  awk -v got="${per_day//,/}" -v calls="$planned" \
    'BEGIN { exit !(got >= calls / 2 && got <= calls / 2 * 1.01) }' ||
    fail "round $round: calls a day '$per_day', planned $planned in two days"
done

# The statistics as JSON follow their schema; where a browser is at hand,
# the page beside them shows them, served and from the disk; all.html links
# to it.
json="$tmp/demo/reports/vl_stats.json"
[ -f "$tmp/demo/reports/index.html" ] || fail "no statistics page beside the JSON"
grep -q 'href="index.html"' "$tmp/demo/reports/all.html" || fail "all.html does not link to the statistics page"
python3 - "$json" "$repo/docs/vl_stats.schema.json" <<'EOF_PY' >"$tmp/out" 2>&1 || fail "the JSON does not follow its schema"
import json, sys, jsonschema
jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))
EOF_PY
if [ -n "${CHROMIUM:-}" ]; then
  python3 "$repo/tests/web_page_test.py" --json "$json" --script "${json%.json}.js" \
    --out "$VELMOR_BUILD/web_page_demo" \
    >"$tmp/out" 2>&1 || fail "the statistics page does not show the demo's JSON"
fi

mkdir "$tmp/bbs"
echo "the sysop's own" >"$tmp/bbs/USER.BBS"
bash "$repo/scripts/demo.sh" "$tmp/bbs" >"$tmp/out" 2>&1 && fail "ran in a folder it did not make"
grep -q "not a folder an earlier demo made" "$tmp/out" || fail "no reason given"
[ "$(ls -A "$tmp/bbs")" = USER.BBS ] && [ "$(cat "$tmp/bbs/USER.BBS")" = "the sysop's own" ] ||
  fail "the folder it did not make was changed"
echo "pass"
