#!/usr/bin/env bash
# The Maximus examples: the node loop and the nightly script are POSIX sh
# and run Velmor as they should, with stand-ins for max and velmor; the cron
# line and the systemd service run the nightly script with their settings;
# the menu names every report once, with keys that differ and descriptions
# that fit, for nodes up to 15 too.
#   tests/maximus_scripts_test.sh
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
examples=$repo/examples/maximus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# The POSIX shell that runs the scripts: dash where it is, as on Debian.
posix_sh=sh
command -v dash >/dev/null && posix_sh=dash

for script in velmor-node.sh velmor-nightly.sh; do
  $posix_sh -n "$examples/$script" || fail "$script: $posix_sh -n"
done

# Maximus installed under a prefix of its own, nowhere on the PATH: only
# the loop's MAX_PREFIX finds max there. Each session takes the next line
# "CODE WHAT" of $STUB_DIR/sessions, does WHAT and ends with CODE:
#   new    writes a new 468-byte last-user record (speed 33600, 0x8340, at
#          offset 166; the session's number at offset 0, so bytes differ)
#   time   only sets the last-user file's time, to another one
#   bytes  only changes its bytes, keeping its time
#   die    creates die.now in the folder it runs in
#   -      nothing
prefix=$tmp/maximus
mkdir -p "$prefix/bin" "$prefix/libexec/maxbbs"
cat >"$prefix/libexec/maxbbs/max" <<'STUB'
#!/bin/sh
echo "$PWD $* ${LD_LIBRARY_PATH%%:*}" >>"$STUB_DIR/max.runs"
set -- $(head -n 1 "$STUB_DIR/sessions")
sed -i 1d "$STUB_DIR/sessions"
n=$(wc -l <"$STUB_DIR/max.runs")
case $2 in
  new)
    head -c 468 /dev/zero >"$LAST"
    printf "\\$(printf %o "$n")" | dd of="$LAST" bs=1 conv=notrunc 2>/dev/null
    printf '\100\203' | dd of="$LAST" bs=1 seek=166 conv=notrunc 2>/dev/null
    ;;
  time) touch -t 202001020304 "$LAST" ;;
  bytes)
    touch -r "$LAST" "$STUB_DIR/time"
    printf x | dd of="$LAST" bs=1 seek=1 conv=notrunc 2>/dev/null
    touch -r "$STUB_DIR/time" "$LAST"
    ;;
  die) : >die.now ;;
esac
exit "$1"
STUB
chmod +x "$prefix/libexec/maxbbs/max"
command -v max >/dev/null && echo "note: a max on the PATH: $(command -v max)"

# A stand-in for velmor: where it ran, and with what.
mkdir "$tmp/bin"
cat >"$tmp/bin/velmor" <<'STUB'
#!/bin/sh
echo "$PWD $*" >>"$STUB_DIR/velmor.runs"
STUB
chmod +x "$tmp/bin/velmor"

bbs=$tmp/bbs
mkdir -p "$bbs/velmor" "$bbs/etc/misc"

# node_loop NODE SESSION...: runs the loop of NODE through those sessions of
# max (see above), without pauses; its standard error goes to
# $tmp/loop.err, and it runs 20 seconds at most.
node_loop() {
  local node=$1
  shift
  printf '%s\n' "$@" >"$tmp/sessions"
  rm -f "$tmp/max.runs" "$tmp/velmor.runs"
  touch "$tmp/max.runs" "$tmp/velmor.runs"
  STUB_DIR=$tmp LAST=$bbs/$(printf 'lastus%02x.bbs' "$node") BBS=$bbs MAX_PREFIX=$prefix \
    VELMOR=$tmp/bin/velmor PAUSE=0 RESTART_PAUSE=0 \
    timeout 20 $posix_sh "$examples/velmor-node.sh" "$node" </dev/null 2>"$tmp/loop.err"
}

# On a node with no last-user file yet: a hang-up before the log-on (141,
# none), a call (5), a call cut short by the hang-up (141) that left a new
# last-user file, a caller who left before logging on (2, none), then
# die.now: Velmor runs twice, with the speed from the record, and the loop
# ends by itself. Node 10 reads lastus0a.bbs and listens on its own port.
for row in "1 lastus01.bbs 2323" "10 lastus0a.bbs 2332"; do
  read -r node last port <<<"$row"
  rm -f "$bbs"/lastus*.bbs
  node_loop "$node" "141 -" "5 new" "141 new" "2 -" "2 die" || fail "node $node: the loop ended with code $?"
  expected="$bbs -w -b38400 -n$node -p$port $prefix/libexec/maxbbs"
  [ "$(sort -u "$tmp/max.runs")" = "$expected" ] && [ "$(wc -l <"$tmp/max.runs")" -eq 5 ] ||
    fail "node $node: max ran as: $(cat "$tmp/max.runs")"
  call="$bbs/velmor ATU+O+N $bbs/$last $bbs/etc/user.bbs $bbs/etc/misc/ /n$node /b33600 /fvelmor.log /x"
  [ "$(cat "$tmp/velmor.runs")" = "$call"$'\n'"$call" ] ||
    fail "node $node: velmor ran as: $(cat "$tmp/velmor.runs")"
  grep -q "die.now" "$tmp/loop.err" || fail "node $node: no word of die.now: $(cat "$tmp/loop.err")"
  [ -e "$bbs/die.now" ] || fail "node $node: die.now is gone"
  [ -z "$(find "$bbs/velmor" -name '*.stamp')" ] || fail "node $node: a stamp file is left"
done

# Whether there was a call is the last-user file, not the exit code: a file
# that only got a new time or only new bytes is a call, whatever the code;
# 141 and 5 with the file as it was are none, and an exit code the loop
# does not know is named. A die.now left from before is removed at the
# start. $BAUD gives the speed.
head -c 468 /dev/zero >"$bbs/lastus01.bbs"
: >"$bbs/die.now"
BAUD=2400 node_loop 1 "141 -" "5 -" "141 time" "2 bytes" "0 die" ||
  fail "time or bytes: the loop ended with code $?"
[ "$(wc -l <"$tmp/max.runs")" -eq 5 ] || fail "time or bytes: max ran $(wc -l <"$tmp/max.runs") times"
call="$bbs/velmor ATU+O+N $bbs/lastus01.bbs $bbs/etc/user.bbs $bbs/etc/misc/ /n1 /b2400 /fvelmor.log /x"
[ "$(cat "$tmp/velmor.runs")" = "$call"$'\n'"$call" ] ||
  fail "time or bytes: velmor ran as: $(cat "$tmp/velmor.runs")"
for code in 5 0; do
  grep -q "max ended with exit code $code on node 1, with no new last-user file" "$tmp/loop.err" ||
    fail "time or bytes: exit code $code not named: $(cat "$tmp/loop.err")"
done
grep -q "exit code 141" "$tmp/loop.err" && fail "time or bytes: 141 named: $(cat "$tmp/loop.err")"

# The sysop's quit (1) ends the loop after taking the call in.
node_loop 1 "1 new" || fail "quit: the loop ended with code $?"
[ "$(wc -l <"$tmp/velmor.runs")" -eq 1 ] || fail "quit: velmor ran $(wc -l <"$tmp/velmor.runs") times"

# max that cannot be run (127: not there, 126: not executable) ends the
# loop at once with what to set, and nothing else runs.
rm -f "$bbs/die.now"
for code in 127 126; do
  prefix=$tmp/empty-$code
  mkdir -p "$prefix/libexec/maxbbs"
  [ "$code" -eq 126 ] && : >"$prefix/libexec/maxbbs/max"
  node_loop 1 "5 new"
  status=$?
  [ "$status" -eq "$code" ] || fail "max $code: the loop ended with code $status"
  grep -q "MAX_PREFIX=$prefix" "$tmp/loop.err" || fail "max $code: the loop said: $(cat "$tmp/loop.err")"
  [ -s "$tmp/velmor.runs" ] && fail "max $code: velmor ran"
done
prefix=$tmp/maximus

# A setting that names no folder stops either script at once, naming it.
for row in "BBS=$tmp/none" "VELMOR_DIR=$tmp/none" "REPORTS=$tmp/none/" "MAX_PREFIX=$tmp/none"; do
  for script in velmor-node.sh velmor-nightly.sh; do
    [ "$script" = velmor-nightly.sh ] && [ "${row%%=*}" = MAX_PREFIX ] && continue
    out=$(env STUB_DIR="$tmp" BBS="$bbs" MAX_PREFIX="$prefix" VELMOR="$tmp/bin/velmor" "$row" \
      timeout 20 $posix_sh "$examples/$script" 1 2>&1 </dev/null)
    status=$?
    [ "$status" -eq 1 ] && [[ $out == *"$row"* ]] ||
      fail "$script with $row: exit code $status: $out"
  done
done
[ -s "$tmp/velmor.runs" ] && fail "a script with a wrong setting ran velmor"

# The nightly run, by the script and as velmor.cron and the service start
# it (the script where the examples are; the BBS's folder set as theirs
# sets it): every report and the JSON, the day rolled over. With the BBS's
# folder wrong, each fails naming BBS.
nightly="$bbs/velmor RATYU+O+NIJ maint $bbs/etc/user.bbs $bbs/etc/misc/ /fvelmor.log /x"
installed=/usr/local/share/velmor/maximus/
cron_line=$(grep -v '^#' "$examples/velmor.cron" | grep -Ev '^[A-Za-z_]+=|^$')
cron_command=$(echo "$cron_line" | cut -d ' ' -f 7-)
[ "$(echo "$cron_line" | cut -d ' ' -f 1-6)" = "5 0 * * * max" ] || fail "velmor.cron: $cron_line"
mapfile -t cron_env < <(grep -E '^[A-Za-z_]+=' "$examples/velmor.cron")
mapfile -t service_env < <(sed -n 's/^Environment=//p' "$examples/velmor-nightly.service")
service_command=$(sed -n 's/^ExecStart=//p' "$examples/velmor-nightly.service")
for how in script cron service; do
  case $how in
    script) settings=() command="$examples/velmor-nightly.sh" ;;
    cron) settings=("${cron_env[@]}") command=${cron_command/$installed/$examples/} ;;
    service) settings=("${service_env[@]}") command=${service_command/$installed/$examples/} ;;
  esac
  [[ " ${settings[*]} " == *" BBS=/var/max "* || $how == script ]] || fail "$how: no BBS=/var/max: ${settings[*]}"
  for folder in "$bbs" "$tmp/none"; do
    rm -f "$tmp/velmor.runs"
    out=$(env -i PATH="$tmp/bin:/usr/bin:/bin" STUB_DIR="$tmp" "${settings[@]}" BBS="$folder" \
      sh -c "$command" 2>&1)
    status=$?
    if [ "$folder" = "$bbs" ]; then
      [ "$status" -eq 0 ] && [ "$(cat "$tmp/velmor.runs" 2>/dev/null)" = "$nightly" ] ||
        fail "nightly by $how: exit code $status, velmor ran as: $(cat "$tmp/velmor.runs" 2>/dev/null) $out"
    else
      [ "$status" -eq 1 ] && [[ $out == *"BBS=$tmp/none is not a folder"* ]] && [ ! -e "$tmp/velmor.runs" ] ||
        fail "nightly by $how with a wrong BBS: exit code $status: $out"
    fi
  done
done

# The menus: every report of a one-node BBS once; in each menu the keys
# (first letters) differ, every description fits 16 characters, and every
# menu named is there. Nodes 2 to 15 added to Menu VLNODES as its comment
# says (the node as one hex digit) clash with nothing.
menus=$examples/velmor-menus.ctl
for report in vl_today vl_yeday vl_lastc vl_sys vl_calls vl_kuls vl_kdls vl_brati vl_wrati \
    vl_use1 vl_use2 vl_use3 vl_01u1 vl_01u2 vl_01u3 vl_node vl_info; do
  [ "$(grep -c "^ *Display_File *etc/misc/$report " "$menus")" -eq 1 ] ||
    fail "menu: $report is not named once"
done
awk '
  { print }
  /Demoted "1 Node 1 graphs"$/ {
    for (n = 2; n <= 15; n++) {
      key = sprintf("%X", n)
      printf "        Display_Menu    VLNODE0%s Demoted \"%s Node %d graphs\"\n", key, key, n
      printf "Menu VLNODE0%s\nEnd Menu\n", key > "/dev/stderr"
    }
  }' "$menus" >"$tmp/menus.ctl" 2>"$tmp/node-menus.ctl"
cat "$tmp/node-menus.ctl" >>"$tmp/menus.ctl"
for file in "$menus" "$tmp/menus.ctl"; do
  awk '
    /^Menu / { menu = $2; made[menu] = 1; delete keys; next }
    /^ *(Display_File|Display_Menu) / {
      if (!match($0, /"[^"]*"$/)) { print "no description: " $0; bad = 1; next }
      text = substr($0, RSTART + 1, RLENGTH - 2)
      if (length(text) > 16) { print menu ": longer than 16: " text; bad = 1 }
      key = toupper(substr(text, 1, 1))
      if (key in keys) { print menu ": key " key " twice: " text; bad = 1 }
      keys[key] = 1
      if ($1 == "Display_Menu" && $2 != "MAIN") named[$2] = 1
    }
    END {
      for (m in named) if (!(m in made)) { print "no menu " m; bad = 1 }
      exit bad
    }' "$file" || fail "menu: keys, descriptions or menus of $(basename "$file")"
done

[ "$failed" -eq 0 ] && echo "pass"
exit "$failed"
