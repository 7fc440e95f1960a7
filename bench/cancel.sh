#!/usr/bin/env bash
# How long a cancel takes to end an import and each export at scale: generates
# an MT940 file of QM_BENCH_ROWS transactions (default 1000000), imports it with
# qm-batch, then starts the import again and each export on the worker and
# cancels it (see bench/cancel.cpp for the moments).
#   bench/cancel.sh [BUILD_DIR]
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
rows="${QM_BENCH_ROWS:-1000000}"

file="$work/statements.sta"
"$bin/qm-bench-gen" ing "$rows" "$file"
mkdir -p "$work/data"
"$bin/qm-batch" --data-dir "$work/data" import "$file" >/dev/null
before="$(sha256sum "$work/data/data.sqlite" | cut -d' ' -f1)"
echo "rows $rows"
"$bin/qm-bench-cancel" "$work/data" "$file" "$work/out"
after="$(sha256sum "$work/data/data.sqlite" | cut -d' ' -f1)"
[ "$before" = "$after" ] && echo "data.sqlite unchanged" || echo "data.sqlite changed (a run ended before its cancel)"
leftover="$(find "$work/data" "$work/out" -type f ! -name data.sqlite ! -name main.sqlite -printf "%f ")"
echo "files left behind: ${leftover:-none}"
