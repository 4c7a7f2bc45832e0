#!/bin/sh
# Runs every benchmark program of a build: each bench_* executable under
# <build>/bench, one after another, printing what each measured.
set -u
build="${1:?usage: run_all.sh <build dir>}"
status=0
for exe in $(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort); do
    echo "== $(basename "$exe")"
    CLIPFETCH_APP_DIR="$build/clipfetch" "$(dirname "$0")/../tests/support/run_isolated.sh" offscreen "$exe" || status=1
done
exit $status
