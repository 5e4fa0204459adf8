#!/bin/sh
# velmor-nightly.sh: Velmor's nightly run for a Maximus BBS for Linux. Writes
# the files for the new day (yesterday's callers, every node's usage a day
# on), reads the whole store velmor.db through for damage and writes every
# report into the BBS's etc/misc/, and the statistics for the web page. Run
# it soon after midnight as the BBS's user, from cron (velmor.cron) or from
# systemd (velmor-nightly.timer), and once by hand after setting up, so that
# every report the menu names is there from the start.
set -u

# ---- Settings: edit them here, or set them in the environment. -----------
# The BBS's folder (full path), which holds etc/user.bbs and etc/misc/.
BBS=${BBS:-/var/max}
# Velmor's folder, which holds velmor.ctl, the store and the log.
VELMOR_DIR=${VELMOR_DIR:-$BBS/velmor}
VELMOR=${VELMOR:-velmor}
# Every report: the top lists and statistics (R), the callers lists (A, T,
# Y), the usage graphs of the system and of each node with peak marks (U+,
# O+), the node report (N), the information screen (I), and the statistics
# as JSON for the web page (J: vl_stats.json and vl_stats.js).
LETTERS=${LETTERS:-RATYU+O+NIJ}
# The users, then any files of old users, separated by ";".
USERS=${USERS:-$BBS/etc/user.bbs}
REPORTS=${REPORTS:-$BBS/etc/misc/}
LOG=${LOG:-velmor.log}
# --------------------------------------------------------------------------

# A folder that is not there stops the run at once, naming its setting.
need_folder() {
  [ -d "$2" ] && return
  echo "velmor-nightly: $1=$2 is not a folder: set $1 at the top of velmor-nightly.sh" \
    "or in the environment (velmor.cron, velmor-nightly.service)" >&2
  exit 1
}
need_folder BBS "$BBS"
need_folder VELMOR_DIR "$VELMOR_DIR"
need_folder REPORTS "$REPORTS"

# cron's PATH leaves out where velmor is installed by default.
PATH=$PATH:/usr/local/bin
cd "$VELMOR_DIR" || exit 1
exec "$VELMOR" "$LETTERS" maint "$USERS" "$REPORTS" /f"$LOG" /x
