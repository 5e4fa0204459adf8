#!/usr/bin/env bash
# Velmor demo: installs what it needs, builds the programs, makes a sample
# Maximus BBS, replays a few days of calls on it with a faked clock (as the
# BBS's batch files would run velmor after each call, and nightly), then
# shows the reports as a caller sees them and writes them as HTML pages.
#
#   scripts/demo.sh [DIR]      DIR defaults to demo/ in the repository. It
#                              must be missing, empty or a demo's own folder
#                              (marked .velmor-demo), which is emptied.
#
# Settings through the environment: DEMO_SEED (1), DEMO_DAYS (3),
# DEMO_NODES (4), DEMO_FORM (packed, padded or sqlite: how the BBS stores its
# users), DEMO_PRIV (normal: the privilege of the caller who looks),
# DEMO_PAGES (first: show the first page of each report; all: every page),
# VELMOR_BUILD (the build folder, build/ in the repository).
# The exit code is 0 when every run of velmor did all it was asked.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$repo/scripts/packages.sh"
build=${VELMOR_BUILD:-$repo/build}
demo=${1:-$repo/demo}
seed=${DEMO_SEED:-1}
days=${DEMO_DAYS:-3}
nodes=${DEMO_NODES:-4}
form=${DEMO_FORM:-packed}
priv=${DEMO_PRIV:-normal}
pages=${DEMO_PAGES:-first}
marker=.velmor-demo

# Letters of the first run (the statistics count from it), of the run
# after each call, of the nightly run and of the last run.
first_letters=R
call_letters=TU
maint_letters=TYU
report_letters=RATYU+O+NIJ

say() { printf '\n== %s\n' "$*"; }
fail() {
  printf 'demo: %s\n' "$*" >&2
  exit 1
}

case $form in
  packed) users=USER.BBS old_users=OLDUSER.BBS last_user=LASTUS%02X.BBS ;;
  padded) users=user.bbs old_users=olduser.bbs last_user=lastus%02x.bbs ;;
  sqlite) users=user.db old_users=olduser.db last_user=lastus%02x.bbs ;;
  *) fail "DEMO_FORM is packed, padded or sqlite, not $form" ;;
esac

# --- the folder: never one that holds anything else ------------------------
if [ -e "$demo" ] && [ ! -d "$demo" ]; then
  fail "$demo is not a folder"
fi
if [ -d "$demo" ] && [ ! -f "$demo/$marker" ] && [ -n "$(ls -A "$demo")" ]; then
  fail "$demo holds files and no $marker: it is not a folder an earlier demo made;" \
    "give a new or empty one"
fi

# --- what it needs ----------------------------------------------------------
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v ninja >/dev/null 2>&1 || command -v make >/dev/null 2>&1 || need+=(ninja-build)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -n "$(faketime_library)" ] || need+=(faketime)
if [ ${#need[@]} -gt 0 ]; then
  say "Installing with apt-get: ${need[*]}"
  case " ${need[*]} " in *" faketime "*)
    echo "  faketime: to replay the calls at their times" ;;
  esac
  install_packages "${need[@]}" || exit 1
fi

# --- build: as the README's build, so that one serves both -----------------
say "Building in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target velmor velmor-view velmor-sample
build=$(cd "$build" && pwd)  # the runs go on in the sample's folder
velmor=$build/velmor
view=$build/velmor-view
sample=$build/velmor-sample

# --- the faked clock ----------------------------------------------------------
# Each run preloads faketime's library itself: no faketime command, whose
# state shared between processes makes runs fail on a busy machine. File
# times stay real (NO_FAKE_STAT), as the program compares them with each
# other only.
library=$(faketime_library)
[ -n "$library" ] || fail "faketime's library is not installed: the calls cannot be replayed"
faked() {
  local when=$1
  shift
  env -u FAKETIME_SHARED LD_PRELOAD="$library" FAKETIME="@$when" NO_FAKE_STAT=1 TZ=UTC "$@"
}
probe=$(faked "2000-01-02 03:04:05" date +%F 2>&1) || true
[ "$probe" = 2000-01-02 ] ||
  fail "the faked clock does not work ($library gave '$probe' for 2000-01-02):" \
    "the calls cannot be replayed"

# --- the sample BBS ---------------------------------------------------------
say "Making a sample BBS in $demo"
if [ -f "$demo/$marker" ]; then
  find "$demo" -mindepth 1 -delete
fi
mkdir -p "$demo/reports"
echo "Made by Velmor's scripts/demo.sh, which empties this folder when run into it again." \
  >"$demo/$marker"
"$sample" --seed "$seed" --days "$days" --nodes "$nodes" --form "$form" "$demo"
cd "$demo"
# velmor-sample has set the control file's lines to the sample's nodes.
if [ ! -f velmor.ctl ]; then
  # Without a control file every colour is 0: the reports would be black on
  # black in the ANSI and HTML views (the text view is unaffected).
  echo "(no velmor.ctl: the program runs on its built-in defaults)"
fi

# Runs velmor at a moment of the plan and says how a failed run ended.
runs=0
failures=0
run_at() {
  local when=$1 code=0
  shift
  runs=$((runs + 1))
  faked "$when" "$velmor" "$@" </dev/null || code=$?
  [ "$code" -eq 0 ] && return 0
  failures=$((failures + 1))
  case $code in
    1) echo "  $when: velmor could not run (exit code 1): its message is above and in velmor.log" ;;
    2) echo "  $when: velmor refused its command line (exit code 2): a fault of this script" ;;
    3) echo "  $when: velmor ran, but something failed (exit code 3): see above and velmor.log" ;;
    *) if [ "$code" -gt 128 ]; then
         echo "  $when: velmor was killed by signal $((code - 128))"
       else
         echo "  $when: velmor ended with code $code"
       fi ;;
  esac
}

# --- replay the plan --------------------------------------------------------
say "Replaying $days day(s) of calls from calls.plan (log: $demo/velmor.log)"
# The statistics count from the first run that reads the users: one on the
# user file as it was before the calls, or every average would be 0.
first_day=$(grep -m 1 -v '^#' calls.plan | cut -d ' ' -f 1)
run_at "$first_day 00:01:00" "$first_letters" maint "calls/$users;$old_users" "reports/" \
  "/fvelmor.log" "/x"
calls_today=0
today=
while read -r date time kind node speed file; do
  case $date in '#'* | '') continue ;; esac
  if [ "$date" != "$today" ]; then
    [ -n "$today" ] && printf '  %s  %3d calls\n' "$today" "$calls_today"
    today=$date
    calls_today=0
  fi
  case $kind in
    call)
      # shellcheck disable=SC2059
      last=$(printf "$last_user" "$node")
      cp "$file" "$last"
      # The BBS has just written the file: it must be newer than today's
      # callers list, in whole seconds, even when calls come fast.
      now=$(date +%s)
      listed=$(stat -c %Y velmor.dat 2>/dev/null || echo 0)
      touch -d "@$(( listed + 1 > now ? listed + 1 : now ))" "$last"
      run_at "$date $time" "$call_letters" "$last" "$users" "reports/" \
        "/n$node" "/b$speed" "/fvelmor.log" "/x"
      calls_today=$((calls_today + 1))
      ;;
    maint)
      run_at "$date $time" "$maint_letters" maint "$users" "reports/" "/fvelmor.log" "/x"
      ;;
    report)
      printf '  %s  %3d calls\n' "$today" "$calls_today"
      say "Last run at $date $time with the letters $report_letters"
      run_at "$date $time" "$report_letters" maint "$users;$old_users" "reports/" \
        "/fvelmor.log"
      ;;
  esac
done < calls.plan

# --- show the reports -------------------------------------------------------
expected="vl_info vl_today vl_yeday vl_lastc vl_use1 vl_use2 vl_use3 vl_node vl_sys
          vl_kuls vl_kdls vl_calls vl_wrati vl_brati"
missing=()
for name in $expected; do
  [ -f "reports/$name.bbs" ] || missing+=("$name.bbs")
done

shopt -s nullglob
reports=(reports/*.bbs)
if [ ${#reports[@]} -eq 0 ]; then
  say "No reports were written"
  fail "$failures of $runs runs of velmor failed"
fi

page_option=(--page 1)
[ "$pages" = all ] && page_option=()
for report in "${reports[@]}"; do
  say "$report (as a '$priv' caller sees it)"
  "$view" --text --priv "$priv" "${page_option[@]}" "$report" ||
    echo "(velmor-view could not show $report)"
  "$view" --html --priv "$priv" "$report" > "${report%.bbs}.html" ||
    echo "(velmor-view could not write ${report%.bbs}.html)"
done

# One page that links them all.
{
  echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">'
  echo '<title>Velmor demo reports</title></head><body><h1>Velmor demo reports</h1><ul>'
  for report in "${reports[@]}"; do
    name=$(basename "${report%.bbs}")
    echo "<li><a href=\"$name.html\">$name.bbs</a></li>"
  done
  echo '</ul>'
  if [ -f reports/vl_stats.json ]; then
    echo '<p><a href="index.html">Statistics page</a>: the statistics of vl_stats.json as a web page</p>'
  fi
  echo '</body></html>'
} > reports/all.html

# The statistics page beside the JSON (and its script) of the last run.
cp "$repo/examples/web/index.html" "$repo/examples/web/style.css" "$repo/examples/web/stats.js" \
  reports/ || echo "(could not copy the statistics page)"

say "Done"
echo "Sample BBS:    $demo"
echo "Reports:       $demo/reports/*.bbs"
echo "HTML pages:    $demo/reports/*.html (start at $demo/reports/all.html)"
echo "Statistics:    $demo/reports/vl_stats.json, shown by $demo/reports/index.html: open it"
echo "               from the disk, or serve the folder (python3 -m http.server -d $demo/reports)"
echo "Activity log:  $demo/velmor.log"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Not written:   ${missing[*]}"
fi
echo "Look again:    $view $demo/reports/vl_info.bbs"
if [ "$failures" -gt 0 ]; then
  fail "$failures of $runs runs of velmor failed (see above)"
fi
echo "Runs of velmor: $runs, all done without errors."
