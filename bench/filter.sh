#!/usr/bin/env bash
# The smart filter and pivot at scale: a filter on one field with all 46
# fields (the query, then up to its grid's first page), a PartyNm x CdtDbtInd
# pivot with Som, a pivot of 255 value columns (PartyNm x BookgDt) and a
# cancel of each kind 0.3 seconds in.
# Usage: bench/filter.sh [BUILD] [N]   (N transactions, default 1000000)
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
n="${2:-1000000}"
# The grid case starts Qt's window side, which wants a runtime folder of its own.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

"$bin/qm-bench-gen" ing "$n" "$work/statements.sta"
"$bin/qm-batch" --data-dir "$work" import "$work/statements.sta" > /dev/null
db="$work/data.sqlite"

printf '%-14s %9s %9s %9s %9s\n' case "query s" "process s" "MB" "rows x cols"
for c in filter46 grid46 pivot pivot255; do
  out="$("$bin/qm-bench-filter" "$db" "$c")"
  read -r qs rows cols <<< "$out"
  read -r ps kb rc < <("$bin/qm-bench-measure" "$bin/qm-bench-filter" "$db" "$c")
  [ "$rc" = 0 ] || echo "$c ended with exit code $rc" >&2
  printf '%-14s %9s %9s %9s %9s\n' "$c" "$qs" "$ps" "$((kb / 1024))" "${rows}x${cols}"
done
for c in cancel-filter cancel-pivot cancel-pivot255; do
  read -r s how < <("$bin/qm-bench-filter" "$db" "$c")
  printf '%-14s %9s %s\n' "$c" "$s" "(seconds from the request to the end; $how)"
done
