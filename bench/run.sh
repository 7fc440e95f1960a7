#!/usr/bin/env bash
# Import, camt.053 and XLSX conversion at scale, against the ceiling SQLite sets;
# then the grid's table on the same transactions (second table) and every analysis
# table on the imported database, without and with a main filter that holds every
# account and the whole period (third table); then the OpenDocument copy against the
# XLSX copy of a made-up table of QM_BENCH_ODS_ROWS rows (default 1000000).
# Called by `./build.sh bench`; prints four tables. Sizes: QM_BENCH_SIZES
# (default "10000 100000 1000000"); dialect of the generated files: QM_BENCH_DIALECT (ing, abn, rabo).
# The import and the ceiling run QM_BENCH_RUNS times each (default 3), one
# after the other, and the fastest of each counts: on a shared machine a
# single run can be a third slower than the next one.
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
dialect="${QM_BENCH_DIALECT:-ing}"
runs="${QM_BENCH_RUNS:-3}"

# Each measured step starts after the pages the one before wrote are on disk,
# so that no step pays for the writeback of another.
measure() { sync; "$bin/qm-bench-measure" "$@"; }  # prints: seconds maxrss_kb exit_code

printf '%-8s %8s %11s %11s %6s %9s %9s %11s %11s %11s %9s %9s %9s\n' N "file MB" "ceiling r/s" "import r/s" ratio \
  "import s" "imp MB" "camt ING/s" "camt ABN/s" "camt Rabo/s" "camt MB" "xlsx s" "xlsx MB"
grid=()
for n in $sizes; do
  data="$work/data-$n"; mkdir -p "$data"
  file="$work/statements-$n.sta"
  "$bin/qm-bench-gen" "$dialect" "$n" "$file"
  fmb=$(( $(stat -c %s "$file") / 1048576 ))
  isec=""; ikb=0; csec=""
  for ((r = 0; r < runs; r++)); do
    read -r s kb irc < <(measure "$bin/qm-batch" --data-dir "$data" import "$file")
    [ "$irc" = 0 ] || echo "import of $n ended with exit code $irc" >&2
    isec="$(fastest "$isec" "$s")"
    [ "$kb" -gt "$ikb" ] && ikb="$kb"
    sync
    read -r rows s < <("$bin/qm-bench-ceiling" "$data/data.sqlite" "$work/ceiling.sqlite")
    csec="$(fastest "$csec" "$s")"
  done
  emax=0; erates=()
  for bank in 1 2 3; do
    read -r esec ekb erc < <(measure "$bin/qm-batch" --data-dir "$data" export 10 "$work/out-$bank.xml" --bank "$bank")
    [ "$erc" = 0 ] || echo "camt export of $n (bank $bank) ended with exit code $erc" >&2
    erates+=("$(rate "$rows" "$esec")")
    [ "$ekb" -gt "$emax" ] && emax="$ekb"
  done
  read -r xsec xkb xrc < <(measure "$bin/qm-batch" --data-dir "$data" export 95 "$work/out.XLSX")
  [ "$xrc" = 0 ] || echo "xlsx export of $n ended with exit code $xrc" >&2
  crate="$(rate "$rows" "$csec")"; irate="$(rate "$rows" "$isec")"
  printf '%-8s %8s %11s %11s %6s %9s %9s %11s %11s %11s %9s %9s %9s\n' "$n" "$fmb" "$crate" "$irate" \
    "$(ratio "$irate" "$crate")" "$isec" "$((ikb / 1024))" \
    "${erates[0]}" "${erates[1]}" "${erates[2]}" "$((emax / 1024))" "$xsec" "$((xkb / 1024))"
  # The grid: bytes a cell of the 8-column list, peak memory of the 46-column
  # table (qm-batch table transactions), time to the first page, XLSX copy rate
  # against a bare libxlsxwriter constant_memory loop on the same cells.
  mkdir -p "$work/grid"
  read -r bpc page wrate brate < <("$bin/qm-bench-grid" "$data/data.sqlite" "$work/grid")
  read -r tsec tkb trc < <(measure "$bin/qm-batch" --data-dir "$data" table transactions)
  [ "$trc" = 0 ] || echo "table of $n ended with exit code $trc" >&2
  grid+=("$(printf '%-8s %10s %11s %9s %12s %12s %6s' "$n" "$bpc" "$((tkb / 1024))" "$page" "$wrate" "$brate" \
    "$(ratio "$wrate" "$brate")")")
  "$bin/qm-bench-analyses" "$data" > "$work/analyses-$n.txt" || echo "analyses of $n failed" >&2
  "$bin/qm-bench-analyses" "$data" --filter > "$work/analyses-filter-$n.txt" || echo "filtered analyses of $n failed" >&2
  rm -rf "$data" "$file" "$work"/out* "$work/ceiling.sqlite" "$work/grid"
done
echo
printf '%-8s %10s %11s %9s %12s %12s %6s\n' N "B/cell x8" "x46 peak MB" "page s" "xlsx cell/s" "bare cell/s" ratio
for line in "${grid[@]}"; do echo "$line"; done

# Seconds a table, the fastest of three runs; "filter" with the main filter set.
echo
printf '%-22s' analysis
for n in $sizes; do printf ' %11s %11s' "$n s" "filter s"; done
echo
first="${sizes%% *}"
while read -r name _; do
  printf '%-22s' "$name"
  for n in $sizes; do
    printf ' %11s %11s' "$(awk -v k="$name" '$1 == k { print $2 }' "$work/analyses-$n.txt")" \
      "$(awk -v k="$name" '$1 == k { print $2 }' "$work/analyses-filter-$n.txt")"
  done
  echo
done < "$work/analyses-$first.txt"
# The OpenDocument copy (content streamed above 500,001 cells) of an 8-column
# table against its XLSX copy: cells a second and peak memory of each.
ods_rows="${QM_BENCH_ODS_ROWS:-1000000}"
mkdir -p "$work/ods"
sync
read -r xsec xrate xmb < <("$bin/qm-bench-ods" xlsx "$ods_rows" "$work/ods")
rm -f "$work"/ods/*
sync
read -r osec orate omb < <("$bin/qm-bench-ods" ods "$ods_rows" "$work/ods")
rm -rf "$work/ods"
echo
printf '%-8s %12s %9s %12s %9s %6s\n' rows "xlsx cell/s" "xlsx MB" "ods cell/s" "ods MB" ratio
printf '%-8s %12s %9s %12s %9s %6s\n' "$ods_rows" "$xrate" "$xmb" "$orate" "$omb" \
  "$(ratio "$orate" "$xrate")"
