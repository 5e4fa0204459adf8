#!/bin/sh
# velmor-nightly.sh: Velmor's nightly run for a Maximus BBS for Linux. Writes
# the files for the new day (yesterday's callers, every node's usage a day
# on), reads the whole store velmor.db through for damage and writes every
# report into the BBS's etc/misc/. Run it soon after midnight as the BBS's
# user, from cron (velmor.cron) or from systemd (velmor-nightly.timer), and
# once by hand after setting up, so that every report the menu names is there
# from the start.
#
# Everything below can be set in the environment instead.
set -u

BBS=${BBS:-/var/max}
VELMOR_DIR=${VELMOR_DIR:-$BBS/velmor}
VELMOR=${VELMOR:-velmor}
# Every report: the top lists and statistics (R), the callers lists (A, T,
# Y), the usage graphs of the system and of each node with peak marks (U+,
# O+), the node report (N) and the information screen (I).
LETTERS=${LETTERS:-RATYU+O+NI}
# The users, then any files of old users, separated by ";".
USERS=${USERS:-$BBS/etc/user.bbs}
REPORTS=${REPORTS:-$BBS/etc/misc/}
LOG=${LOG:-velmor.log}
# cron's PATH leaves out where velmor is installed by default.
PATH=$PATH:/usr/local/bin

cd "$VELMOR_DIR" || exit 1
exec "$VELMOR" "$LETTERS" maint "$USERS" "$REPORTS" /f"$LOG" /x
