#!/bin/sh
# velmor-node.sh: one node of a Maximus BBS for Linux, in a loop that takes
# the place of the BBS's start-up script (bin/maxbbs): each round runs one
# session of max waiting for a caller, then Velmor when the session left a
# new last-user file, which takes the call in and writes the reports the
# callers see during the day.
#
#   velmor-node.sh [NODE]      NODE is the task number, 1 (default) to 255
#
# Run it as the BBS's user (etc/user.bbs and the last-user files are mode
# 0600), one loop for each node, where the start-up script ran. The loop
# ends by itself after the session in which the file die.now appears in the
# BBS's folder, as the start-up script does, and removes die.now when it
# starts.
#
# The start-up script compiles the BBS's texts, menus and scripts (maid,
# mecca, silt, mex) before every session. This loop does not: several
# nodes would compile the files that the others' max are reading. Run those
# commands once before starting the nodes, and again after editing the
# menus or texts (README, "On a Maximus BBS").
#
# How a session ends says little: 5 after a call, 11 or 12 after mail was
# entered, 2 when the caller left before logging on, and 141 (SIGPIPE) at a
# hang-up, before or after logging on. So Velmor runs when the node's
# last-user file changed during the session (its time or its bytes), after
# whatever exit code, and never when it did not. 1 (the sysop quit) ends the
# loop; 126 and 127 (max cannot be run) end it with what to set.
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

# ---- Settings: edit them here, or set them in the environment. -----------
# Where Maximus is installed (meson's prefix): max and its libraries are in
# MAX_PREFIX/libexec/maxbbs.
MAX_PREFIX=${MAX_PREFIX:-/usr/local}
# The BBS's folder (full path): etc/max.ctl, etc/user.bbs, etc/misc/ and the
# last-user files lastusNN.bbs (NN: the node in two lower-case hex digits).
BBS=${BBS:-/var/max}
# Node N listens for telnet callers on BASE_PORT + N - 1 (node 1 on the
# start-up script's 2323), and tells the BBS the line's speed SPEED.
BASE_PORT=${BASE_PORT:-2323}
SPEED=${SPEED:-38400}
# Velmor's folder, which holds velmor.ctl, the store and the log.
VELMOR_DIR=${VELMOR_DIR:-$BBS/velmor}
VELMOR=${VELMOR:-velmor}
# After a call: the callers lists of today and the last calls, the usage
# graphs of the system and of each node, and the node report. The top
# lists, the statistics (R), yesterday's list (Y) and the information
# screen (I) are written by the nightly run.
LETTERS=${LETTERS:-ATU+O+N}
USERS=${USERS:-$BBS/etc/user.bbs}
REPORTS=${REPORTS:-$BBS/etc/misc/}
LOG=${LOG:-velmor.log}
# Seconds between sessions (the start-up script waits 1), and after a
# session that ended with no call and an exit code this loop does not know.
PAUSE=${PAUSE:-1}
RESTART_PAUSE=${RESTART_PAUSE:-5}
# --------------------------------------------------------------------------

say() {
  echo "velmor-node: $*" >&2
}

# A folder that is not there stops the loop at once, naming its setting.
need_folder() {
  [ -d "$2" ] && return
  say "$1=$2 is not a folder: set $1 at the top of velmor-node.sh or in the environment"
  exit 1
}
need_folder BBS "$BBS"
need_folder VELMOR_DIR "$VELMOR_DIR"
need_folder REPORTS "$REPORTS"
if [ ! -d "$MAX_PREFIX/libexec/maxbbs" ]; then
  say "MAX_PREFIX=$MAX_PREFIX holds no libexec/maxbbs: set MAX_PREFIX to where Maximus is installed"
  exit 1
fi
case $BASE_PORT$SPEED in
  '' | *[!0-9]*)
    say "BASE_PORT=$BASE_PORT and SPEED=$SPEED must be numbers"
    exit 1
    ;;
esac
PORT=$((BASE_PORT + NODE - 1))
if [ "$PORT" -gt 65535 ]; then
  say "node $NODE would listen on port $PORT: set BASE_PORT lower"
  exit 1
fi

# As the start-up script sets them, so that max and the tools find their
# libraries; Velmor's own default place comes last.
PATH=$MAX_PREFIX/bin:$MAX_PREFIX/libexec/maxbbs:$PATH:/usr/local/bin
LD_LIBRARY_PATH=$MAX_PREFIX/libexec/maxbbs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export PATH LD_LIBRARY_PATH

hex=$(printf '%02x' "$NODE")
last=$BBS/lastus$hex.bbs
# The last-user file's time before the session, copied onto this file.
stamp=$VELMOR_DIR/node$hex.stamp

# What the last-user file holds: its CRC and length, or "none".
fingerprint() {
  if [ -f "$last" ]; then cksum <"$last"; else echo none; fi
}

# Whether the last-user file is not what it was before the session: there
# now, and either its bytes or its time differ (its bytes alone when the
# stamp could not be made).
changed_since() {
  [ -f "$last" ] || return 1
  [ "$(fingerprint)" != "$1" ] && return 0
  [ -f "$stamp" ] || return 1
  [ -n "$(find "$last" -newer "$stamp")" ] || [ -n "$(find "$stamp" -newer "$last")" ]
}

# The speed of the call: $BAUD when it is set, else the 16-bit number at
# offset 166 of the 468-byte last-user record (0 for a local log-on). A
# record of another size holds no speed there: the call counts as local.
call_speed() {
  if [ -n "${BAUD:-}" ]; then
    echo "$BAUD"
    return
  fi
  if [ "$(wc -c <"$last" 2>/dev/null)" -eq 468 ] 2>/dev/null; then
    # shellcheck disable=SC2046
    set -- $(od -An -tu1 -j166 -N2 "$last")
    if [ $# -eq 2 ]; then
      echo $(($1 + 256 * $2))
      return
    fi
  fi
  echo 0
}

rm -f "$BBS/die.now"
while [ ! -e "$BBS/die.now" ]; do
  before=$(fingerprint)
  if [ -f "$last" ]; then touch -r "$last" "$stamp"; else rm -f "$stamp"; fi

  (cd "$BBS" && exec max -w -b"$SPEED" -n"$NODE" -p"$PORT")
  code=$?

  case $code in
    126 | 127)
      say "max cannot be run on node $NODE (exit code $code: not found, or not executable)." \
        "It is looked for in MAX_PREFIX=$MAX_PREFIX (libexec/maxbbs) first; set MAX_PREFIX" \
        "to where Maximus is installed. The loop ends."
      exit "$code"
      ;;
  esac

  if changed_since "$before"; then
    speed=$(call_speed)
    (cd "$VELMOR_DIR" &&
      exec "$VELMOR" "$LETTERS" "$last" "$USERS" "$REPORTS" /n"$NODE" /b"$speed" \
        /f"$LOG" /x) ||
      say "velmor ended with code $? after the call on node $NODE; see $VELMOR_DIR/$LOG"
  else
    case $code in
      1 | 2 | 141) ;;
      *)
        # An end this loop cannot explain: say so, and do not race a max
        # that cannot start.
        say "max ended with exit code $code on node $NODE, with no new last-user file"
        sleep "$RESTART_PAUSE"
        ;;
    esac
  fi

  if [ "$code" -eq 1 ]; then
    say "the sysop quit node $NODE (exit code 1): the loop ends"
    break
  fi
  sleep "$PAUSE"
done
[ -e "$BBS/die.now" ] && say "node $NODE ends: $BBS/die.now is there"
rm -f "$stamp"
