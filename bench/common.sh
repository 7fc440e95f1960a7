# Shared by the bench scripts (sourced): the build's binaries, a scratch folder,
# and the helpers that time a step. The script sets BUILD_DIR (its first argument) first.
set -euo pipefail
build="${BUILD_DIR:-build-bench}"
bin="$(cd "$build/bin" && pwd)"
sizes="${QM_BENCH_SIZES:-10000 100000 1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
fastest() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# Each measured step starts after the pages the one before wrote are on disk,
# so that no step pays for the writeback of another.
measure() { sync; "$bin/qm-bench-measure" "$@"; }  # prints: seconds maxrss_kb exit_code
