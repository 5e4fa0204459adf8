#!/usr/bin/env bash
# Velmor demo: builds the programs, makes a sample Maximus BBS, replays a few
# days of calls on it with a faked clock (as the BBS's batch files would run
# velmor after each call, and nightly), then shows the reports as a caller
# sees them and writes them as HTML pages.
#
#   scripts/demo.sh [DIR]      DIR defaults to demo/ in the repository
#
# Settings through the environment: DEMO_SEED (1), DEMO_DAYS (3),
# DEMO_NODES (4), DEMO_FORM (packed, padded or sqlite: how the BBS stores its
# users), DEMO_PRIV (normal: the privilege of the caller who looks),
# DEMO_PAGES (first: show the first page of each report; all: every page),
# VELMOR_BUILD (the build folder, build/ in the repository).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMOR_BUILD:-$repo/build}
demo=${1:-$repo/demo}
seed=${DEMO_SEED:-1}
days=${DEMO_DAYS:-3}
nodes=${DEMO_NODES:-4}
form=${DEMO_FORM:-packed}
priv=${DEMO_PRIV:-normal}
pages=${DEMO_PAGES:-first}

# Letters of the run after each call, of the nightly run and of the last run.
call_letters=TU
maint_letters=TYU
report_letters=RATYU+O+NI

say() { printf '\n== %s\n' "$*"; }

# --- faketime -------------------------------------------------------------
if ! command -v faketime >/dev/null 2>&1; then
  say "Installing faketime"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y faketime || { apt-get update && apt-get install -y faketime; }
  else
    sudo apt-get install -y faketime
  fi
fi

# --- build ----------------------------------------------------------------
say "Building in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  # The tests need GoogleTest; the demo does not.
  cmake -S "$repo" -B "$build" "${generator[@]}" >/dev/null ||
    cmake -S "$repo" -B "$build" "${generator[@]}" -DVELMOR_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target velmor velmor-view velmor-sample
velmor=$build/velmor
view=$build/velmor-view
sample=$build/velmor-sample

# --- the sample BBS ---------------------------------------------------------
say "Making a sample BBS in $demo"
rm -rf "$demo"
mkdir -p "$demo/reports"
"$sample" --seed "$seed" --days "$days" --nodes "$nodes" --form "$form" "$demo"
cd "$demo"
users=USER.BBS
old_users=OLDUSER.BBS
if [ "$form" = sqlite ]; then
  users=user.db
  old_users=olduser.db
fi
if [ -f velmor.ctl ]; then
  # One usage file and one graph per node of the sample.
  sed -i "s/^lines .*/lines $nodes/" velmor.ctl
else
  # Without a control file every colour is 0: the reports would be black on
  # black in the ANSI and HTML views (the text view is unaffected).
  echo "(no velmor.ctl: the program runs on its built-in defaults)"
fi

# Runs velmor at a moment of the plan. File times stay real (NO_FAKE_STAT),
# as the program compares them with each other only.
export TZ=UTC
run_at() {
  local when=$1
  shift
  NO_FAKE_STAT=1 faketime "$when" "$velmor" "$@" || echo "velmor ended with code $? at $when"
}

# --- replay the plan --------------------------------------------------------
say "Replaying $days day(s) of calls from calls.plan (log: $demo/velmor.log)"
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
      last=$(printf 'LASTUS%02X.BBS' "$node")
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
  exit 0
fi

page_option=(--page 1)
[ "$pages" = all ] && page_option=()
for report in "${reports[@]}"; do
  say "$report (as a '$priv' caller sees it)"
  "$view" --text --priv "$priv" "${page_option[@]}" "$report" || true
  "$view" --html --priv "$priv" "$report" > "${report%.bbs}.html" || true
done

# One page that links them all.
{
  echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">'
  echo '<title>Velmor demo reports</title></head><body><h1>Velmor demo reports</h1><ul>'
  for report in "${reports[@]}"; do
    name=$(basename "${report%.bbs}")
    echo "<li><a href=\"$name.html\">$name.bbs</a></li>"
  done
  echo '</ul></body></html>'
} > reports/index.html

say "Done"
echo "Sample BBS:    $demo"
echo "Reports:       $demo/reports/*.bbs"
echo "HTML pages:    $demo/reports/*.html (start at $demo/reports/index.html)"
echo "Activity log:  $demo/velmor.log"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Not written:   ${missing[*]}"
  echo "               (reports whose parts are not built yet write nothing)"
fi
echo "Look again:    $view $demo/reports/vl_info.bbs"
