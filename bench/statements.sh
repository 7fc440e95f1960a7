#!/usr/bin/env bash
# Exports and the balance chart of a database of many small statements, where
# what a statement costs apart from its rows shows: 50000 statements of one row
# and 2000 of a hundred (QM_BENCH_SHAPES, "statements x rows" pairs). For each,
# seconds (fastest of QM_BENCH_RUNS, default 3) and the lock calls on the
# database (fcntl F_SETLK*, counted with strace where it is installed). Given a
# second build, the same for its qm-batch on the same database and the ratio.
#   bash bench/statements.sh [BUILD_DIR] [BASELINE_BUILD_DIR]
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
runs="${QM_BENCH_RUNS:-3}"
shapes="${QM_BENCH_SHAPES:-50000x1 2000x100}"
builds=("$bin")
[ -n "${2:-}" ] && builds+=("$(cd "$2/bin" && pwd)")

# name, qm-batch arguments after --data-dir
commands=(
  "export-10|export 10 $work/out.xml"
  "export-20|export 20 $work/out.sta"
  "export-96|export 96 $work/out.html"
  "chart-balance|chart balance"
)

locks() {  # qm-batch arguments...: the lock calls of one run, or - without strace
  command -v strace > /dev/null || { echo -; return; }
  strace -f -qq -e trace=fcntl -o "$work/trace" "$@" > /dev/null 2>&1 || true
  grep -c 'F_SETLK\|F_OFD_SETLK' "$work/trace" || true
}

printf '%-10s %-14s' shape run
for b in "${builds[@]}"; do printf ' %9s %9s' "s" locks; done
[ "${#builds[@]}" -gt 1 ] && printf ' %6s' ratio
echo
for shape in $shapes; do
  statements="${shape%x*}"; rows="${shape#*x}"
  data="$work/data-$shape"; mkdir -p "$data"
  "$bin/qm-bench-gen" ing "$((statements * rows))" "$work/statements.sta" "$rows"
  read -r _ _ irc < <(measure "$bin/qm-batch" --data-dir "$data" import "$work/statements.sta")
  [ "$irc" = 0 ] || { echo "import of $shape ended with exit code $irc" >&2; exit 1; }
  rm -f "$work/statements.sta"
  for r in "${commands[@]}"; do
    IFS='|' read -r name args <<< "$r"
    read -r -a argv <<< "$args"
    printf '%-10s %-14s' "$shape" "$name"
    secs=()
    for b in "${builds[@]}"; do
      best=""
      for ((k = 0; k < runs; k++)); do
        read -r s _ rc < <(measure "$b/qm-batch" --data-dir "$data" "${argv[@]}")
        [ "$rc" = 0 ] || echo "$name of $shape ended with exit code $rc" >&2
        best="$(fastest "$best" "$s")"
        rm -f "$work"/out*
      done
      secs+=("$best")
      printf ' %9s %9s' "$best" "$(locks "$b/qm-batch" --data-dir "$data" "${argv[@]}")"
      rm -f "$work"/out*
    done
    [ "${#builds[@]}" -gt 1 ] && printf ' %6s' "$(ratio "${secs[0]}" "${secs[1]}")"
    echo
  done
  rm -rf "$data"
done
