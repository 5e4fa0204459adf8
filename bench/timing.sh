# Timing helpers that the benchmark scripts share (sourced, not run): the
# elapsed time of a command, the least of several, its instructions under
# callgrind and its peak resident memory. `top` is the scripts' scratch
# folder.

TIMEFORMAT='%R'
elapsed() { { time "$@" >/dev/null 2>&1; } 2>&1; }

# Instructions of one command under callgrind.
instructions() {
  local out
  out="$(mktemp -p "$top")"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
  rm -f "$out"
}

peak_kib() {
  /usr/bin/time -f '%M' -o "$top/rss.txt" "$@" >/dev/null 2>&1
  tail -1 "$top/rss.txt"
}

min_of() { printf '%s\n' "$@" | sort -g | head -1; }
