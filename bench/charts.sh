#!/usr/bin/env bash
# The two chart reports' series at scale: a database of N transactions (default
# 1000000, over ten years of daily statements), each chart's series printed by
# the batch tool as a whole process, fastest of QM_BENCH_RUNS (default 3).
# Usage: bench/charts.sh [BUILD] [N]
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
n="${2:-1000000}"
runs="${QM_BENCH_RUNS:-3}"

"$bin/qm-bench-gen" ing "$n" "$work/statements.sta"
"$bin/qm-batch" --data-dir "$work" import "$work/statements.sta" > /dev/null
rm -f "$work/statements.sta"

printf '%-10s %9s %9s %9s\n' chart "s" "MB" points
for kind in monthly balance; do
  best=""; kb=0
  for ((r = 0; r < runs; r++)); do
    read -r s k rc < <("$bin/qm-bench-measure" "$bin/qm-batch" --data-dir "$work" chart "$kind")
    [ "$rc" = 0 ] || echo "$kind ended with exit code $rc" >&2
    best="$(awk -v a="$best" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')"
    [ "$k" -gt "$kb" ] && kb="$k"
  done
  points=$("$bin/qm-batch" --data-dir "$work" chart "$kind" 2>/dev/null | grep -vc '^series\|^year')
  printf '%-10s %9s %9s %9s\n' "$kind" "$best" "$((kb / 1024))" "$points"
done
