# Timing helpers that the benchmark scripts share (sourced, not run): the
# elapsed time of a command, the least of several, its instructions under
# callgrind and its peak resident memory. `top` is the scripts' scratch
# folder.

# Sets `top`: the folder KEEP names (made if need be, and kept), or a new
# temporary one, removed when the script ends.
make_top() {
  if [[ -n "${KEEP:-}" ]]; then
    top="$(realpath -m "$KEEP")"
    mkdir -p "$top"
  else
    top="$(mktemp -d)"
    trap 'rm -rf "$top"' EXIT
  fi
}
# Elapsed seconds of one command, to the microsecond: a run of cat takes
# about a millisecond on a fast machine, which whole milliseconds cannot
# tell from two.
elapsed() {
  local t0="$EPOCHREALTIME" t1 us
  "$@" >/dev/null 2>&1 || true
  t1="$EPOCHREALTIME"
  us=$(( ${t1/./} - ${t0/./} ))
  printf '%d.%06d\n' $((us / 1000000)) $((us % 1000000))
}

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

# time_case PREPARE FILES... -- ARGS...: the best of `runs` elapsed times of
# velmor with ARGS and of cat of FILES, PREPARE run before each, then the
# peak memory and (with callgrind=1) the instructions of both. Sets vt, ct,
# rss, vi and ci.
time_case() {
  local prepare="$1"
  shift
  local files=()
  while [[ "$1" != "--" ]]; do files+=("$1"); shift; done
  shift
  local v_times=() c_times=()
  cat "${files[@]}" >/dev/null
  for ((i = 0; i < runs; i++)); do
    $prepare
    v_times+=("$(elapsed "$velmor" "$@")")
    c_times+=("$(elapsed cat "${files[@]}")")
  done
  vt="$(min_of "${v_times[@]}")"
  ct="$(min_of "${c_times[@]}")"
  $prepare
  rss="$(peak_kib "$velmor" "$@")"
  vi="-" ci="-"
  if [[ "$callgrind" == 1 ]]; then
    $prepare
    vi="$(instructions "$velmor" "$@")"
    ci="$(instructions cat "${files[@]}")"
  fi
}
