#!/usr/bin/env bash
# Builds Velmor and writes its reports for a sample BBS into a fresh folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 >/dev/null
demo="$(mktemp -d "${TMPDIR:-/tmp}/velmor-demo.XXXXXX")"
mkdir -p "$demo/reports"
cd "$demo"
"$root/build/velmor" I maint USER.BBS reports/ /fvelmor.log
echo
echo "Reports written to $demo/reports:"
ls -l "$demo/reports"
