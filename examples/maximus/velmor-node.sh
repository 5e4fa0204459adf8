#!/bin/sh
# velmor-node.sh: one node of a Maximus BBS for Linux, in a loop as the DOS
# RUNBBS.BAT ran it: start max, and after each call run Velmor, which takes
# the caller in and writes the reports the callers see after each call.
#
#   velmor-node.sh [NODE]      NODE is the task number, 1 (default) to 255
#
# Maximus runs nothing at log-off; it ends with an errorlevel instead:
#   5        a call ended ("After Call Exit" in max.ctl)
#   11, 12   a call ended after mail was entered
#   2        the caller left before logging on: no last-user file was written
#   1        the sysop quit: the loop ends
# Velmor runs on 5, 11 and 12 only, once a call: a run it refuses (a bad
# switch, a missing report folder, errors in velmor.ctl, another run holding
# the lock too long) has already kept the call, and the next run takes it in.
#
# Run it as the BBS's user (etc/user.bbs and the last-user files are mode
# 0600). Everything below can be set in the environment instead.
set -u

NODE=${1:-1}
case $NODE in
  '' | *[!0-9]*) NODE=0 ;;
  *) NODE=${NODE#"${NODE%%[!0]*}"} ;;  # no leading zeros: 08 is not octal
esac
if [ -z "$NODE" ] || [ "$NODE" -lt 1 ] || [ "$NODE" -gt 255 ]; then
  echo "usage: velmor-node.sh [NODE]   (the task number, 1 to 255)" >&2
  exit 2
fi
# The BBS's folder: etc/max.ctl, etc/user.bbs, etc/misc/ and the last-user
# files lastusNN.bbs (NODE as two lower-case hex digits; lastus01.bbs is
# task 1).
BBS=${BBS:-/var/max}
# One session of the BBS, run in $BBS, as its start-up script runs it. That
# script starts "max -n0", which is task 1 and writes lastus01.bbs.
if [ "$NODE" -eq 1 ]; then
  MAX_COMMAND=${MAX_COMMAND:-max -n0}
else
  MAX_COMMAND=${MAX_COMMAND:-max -n$NODE}
fi
# The errorlevels after which there is a call to take in.
CALL_CODES=${CALL_CODES:-5 11 12}
# Velmor's folder, which holds velmor.ctl, its settings and its lists.
VELMOR_DIR=${VELMOR_DIR:-$BBS/velmor}
VELMOR=${VELMOR:-velmor}
# After a call: the last callers, today's callers and the usage graphs of
# the whole system; the nightly run writes every report.
LETTERS=${LETTERS:-ATU}
USERS=${USERS:-$BBS/etc/user.bbs}
REPORTS=${REPORTS:-$BBS/etc/misc/}
LOG=${LOG:-velmor.log}
PATH=$PATH:/usr/local/bin

last=$BBS/$(printf 'lastus%02x.bbs' "$NODE")

# The speed of the call: $BAUD when it is set, else the 16-bit number at
# offset 166 of the 468-byte last-user record (0 for a local log-on). A
# record of another size holds no speed there: the call counts as local.
call_speed() {
  if [ -n "${BAUD:-}" ]; then
    echo "$BAUD"
    return
  fi
  if [ "$(wc -c <"$1" 2>/dev/null)" -eq 468 ] 2>/dev/null; then
    # shellcheck disable=SC2046
    set -- $(od -An -tu1 -j166 -N2 "$1")
    if [ $# -eq 2 ]; then
      echo $(($1 + 256 * $2))
      return
    fi
  fi
  echo 0
}

while :; do
  # shellcheck disable=SC2086
  (cd "$BBS" && exec $MAX_COMMAND)
  code=$?
  case " $CALL_CODES " in
    *" $code "*)
      speed=$(call_speed "$last")
      (cd "$VELMOR_DIR" &&
        exec "$VELMOR" "$LETTERS" "$last" "$USERS" "$REPORTS" /n"$NODE" /b"$speed" \
          /f"$LOG" /x) ||
        echo "velmor-node: velmor ended with code $? after the call on node $NODE;" \
          "see $VELMOR_DIR/$LOG" >&2
      continue
      ;;
  esac
  case $code in
    1) exit 0 ;;
    2) ;;
    *)
      # Not an end of session that this loop knows: say so, and do not race
      # a max that cannot start.
      echo "velmor-node: max ended with errorlevel $code on node $NODE" >&2
      sleep "${RESTART_PAUSE:-5}"
      ;;
  esac
done
