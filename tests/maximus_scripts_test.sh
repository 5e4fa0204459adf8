#!/usr/bin/env bash
# The Maximus examples: the node loop and the nightly script are POSIX sh
# and run Velmor as they should, with stand-ins for max and velmor; the menu
# names every report once, with keys that differ and descriptions that fit.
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

# A stand-in for max, found on the PATH: each session takes the next errorlevel of
# $tmp/codes; one that ends a call first writes the node's 468-byte
# last-user record, with the speed 33600 (0x8340) at offset 166.
cat >"$tmp/max" <<'STUB'
#!/bin/sh
echo "$PWD $*" >>"$STUB_DIR/max.runs"
code=$(head -n 1 "$STUB_DIR/codes")
sed -i 1d "$STUB_DIR/codes"
case $code in
  5 | 11 | 12)
    head -c 468 /dev/zero >"$LAST"
    printf '\100\203' | dd of="$LAST" bs=1 seek=166 conv=notrunc 2>/dev/null
    ;;
esac
exit "$code"
STUB
# A stand-in for velmor: where it ran, and with what.
cat >"$tmp/velmor" <<'STUB'
#!/bin/sh
echo "$PWD $*" >>"$STUB_DIR/velmor.runs"
STUB
chmod +x "$tmp/max" "$tmp/velmor"

bbs=$tmp/bbs
mkdir -p "$bbs/velmor"

# node_loop NODE CODES...: runs the loop with those errorlevels of max in
# turn; its standard error goes to $tmp/loop.err.
node_loop() {
  local node=$1
  shift
  printf '%s\n' "$@" >"$tmp/codes"
  rm -f "$tmp/max.runs" "$tmp/velmor.runs" "$bbs"/lastus*.bbs
  PATH=$tmp:$PATH STUB_DIR=$tmp LAST=$bbs/$(printf 'lastus%02x.bbs' "$node") BBS=$bbs \
    VELMOR=$tmp/velmor RESTART_PAUSE=0 \
    timeout 60 $posix_sh "$examples/velmor-node.sh" "$node" </dev/null 2>"$tmp/loop.err"
}

# A call, a caller who left before logging on, the sysop's quit: velmor
# runs once, for the call, with the speed from the record. max runs in the
# BBS's folder as the fork's start-up script starts it for task 1.
node_loop 1 5 2 1 || fail "node 1: the loop ended with code $?"
[ "$(cat "$tmp/max.runs")" = "$bbs -n0
$bbs -n0
$bbs -n0" ] || fail "node 1: max ran as: $(cat "$tmp/max.runs")"
[ "$(cat "$tmp/velmor.runs")" = "$bbs/velmor ATU $bbs/lastus01.bbs $bbs/etc/user.bbs $bbs/etc/misc/ /n1 /b33600 /fvelmor.log /x" ] ||
  fail "node 1: velmor ran as: $(cat "$tmp/velmor.runs" 2>/dev/null)"
[ -s "$tmp/loop.err" ] && fail "node 1: the loop said: $(cat "$tmp/loop.err")"

# Node 10 after mail was entered, with the speed from $BAUD; an errorlevel
# the loop does not know is named, and max is started again.
BAUD=2400 node_loop 10 11 7 1 || fail "node 10: the loop ended with code $?"
[ "$(wc -l <"$tmp/max.runs")" -eq 3 ] || fail "node 10: max ran $(wc -l <"$tmp/max.runs") times"
grep -q -- " -n10$" "$tmp/max.runs" || fail "node 10: max ran as: $(cat "$tmp/max.runs")"
[ "$(cat "$tmp/velmor.runs")" = "$bbs/velmor ATU $bbs/lastus0a.bbs $bbs/etc/user.bbs $bbs/etc/misc/ /n10 /b2400 /fvelmor.log /x" ] ||
  fail "node 10: velmor ran as: $(cat "$tmp/velmor.runs" 2>/dev/null)"
grep -q "max ended with errorlevel 7 on node 10" "$tmp/loop.err" ||
  fail "node 10: errorlevel 7 not named: $(cat "$tmp/loop.err")"

# The nightly run: every report, the day rolled over.
rm -f "$tmp/velmor.runs"
STUB_DIR=$tmp BBS=$bbs VELMOR=$tmp/velmor $posix_sh "$examples/velmor-nightly.sh" ||
  fail "nightly: exit code $?"
[ "$(cat "$tmp/velmor.runs")" = "$bbs/velmor RATYU+O+NI maint $bbs/etc/user.bbs $bbs/etc/misc/ /fvelmor.log /x" ] ||
  fail "nightly: velmor ran as: $(cat "$tmp/velmor.runs" 2>/dev/null)"
grep -q "/velmor-nightly.sh$" "$examples/velmor.cron" || fail "velmor.cron runs no velmor-nightly.sh"
grep -q "^ExecStart=.*/velmor-nightly.sh$" "$examples/velmor-nightly.service" ||
  fail "velmor-nightly.service runs no velmor-nightly.sh"

# The menus: every report of a one-node BBS once; in each menu the keys
# (first letters) differ and every description fits 16 characters.
menus=$examples/velmor-menus.ctl
for report in vl_today vl_yeday vl_lastc vl_sys vl_calls vl_kuls vl_kdls vl_brati vl_wrati \
    vl_use1 vl_use2 vl_use3 vl_01u1 vl_01u2 vl_01u3 vl_node vl_info; do
  [ "$(grep -c "^ *Display_File *etc/misc/$report " "$menus")" -eq 1 ] ||
    fail "menu: $report is not named once"
done
awk '
  /^Menu / { menu = $2; delete keys; next }
  /^ *(Display_File|Display_Menu) / {
    if (!match($0, /"[^"]*"$/)) { print "no description: " $0; bad = 1; next }
    text = substr($0, RSTART + 1, RLENGTH - 2)
    if (length(text) > 16) { print menu ": longer than 16: " text; bad = 1 }
    key = toupper(substr(text, 1, 1))
    if (key in keys) { print menu ": key " key " twice: " text; bad = 1 }
    keys[key] = 1
  }
  END { exit bad }' "$menus" || fail "menu: keys or descriptions"

[ "$failed" -eq 0 ] && echo "pass"
exit "$failed"
