#!/usr/bin/env bash
# Every export against what reading its rows costs: for each size, the generated
# statements are imported once; then each export (camt.053 and MT940 in the three
# bank dialects, OFX, the HTML report, the XLSX workbook) runs through qm-batch,
# right after its ceiling:
#   - camt.053, MT940, OFX, HTML: the export's own query stepped through the
#     bare SQLite C API, every column read, nothing written (qm-bench-export-read);
#   - XLSX: a bare libxlsxwriter constant_memory loop writing the same cells
#     from the same query (qm-bench-xlsx-bare).
# "ratio" is export seconds over ceiling seconds. Each figure is the fastest of
# QM_BENCH_RUNS runs (default 2). Sizes: QM_BENCH_SIZES (default "10000 100000 1000000").
#   bash bench/exports.sh [BUILD_DIR]
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
runs="${QM_BENCH_RUNS:-2}"

# name, ceiling (query of qm-bench-export-read, or "xlsx"), qm-batch export arguments
exports=(
  "camt.053-ING|camt|10 out.xml --bank 1"
  "camt.053-ABN|camt|10 out.xml --bank 2"
  "camt.053-Rabo|camt|10 out.xml --bank 3"
  "MT940-ING|statement|20 out.sta --bank 1"
  "MT940-ABN|statement|20 out.sta --bank 2"
  "MT940-Rabo|statement|20 out.sta --bank 3"
  "OFX|statement|11 out.ofx"
  "HTML|rows|96 out.html"
  "XLSX|xlsx|95 out.XLSX"
)

printf '%-8s %-14s %9s %10s %10s %6s %8s %9s\n' N export "export s" "rows/s" "ceiling s" ratio "peak MB" "out MB"
for n in $sizes; do
  data="$work/data-$n"; mkdir -p "$data"
  "$bin/qm-bench-gen" ing "$n" "$work/statements.sta"
  read -r _ _ irc < <(measure "$bin/qm-batch" --data-dir "$data" import "$work/statements.sta")
  [ "$irc" = 0 ] || { echo "import of $n ended with exit code $irc" >&2; exit 1; }
  rm -f "$work/statements.sta"
  for e in "${exports[@]}"; do
    IFS='|' read -r name ceiling args <<< "$e"
    read -r -a argv <<< "$args"
    argv[1]="$work/${argv[1]}"
    esec=""; csec=""; ekb=0
    for ((r = 0; r < runs; r++)); do
      sync
      if [ "$ceiling" = xlsx ]; then
        read -r _ s < <("$bin/qm-bench-xlsx-bare" "$data/data.sqlite" "$work/bare.xlsx" 2>/dev/null)
      else
        read -r _ s < <("$bin/qm-bench-export-read" "$data/data.sqlite" "$ceiling" 2>/dev/null)
      fi
      csec="$(fastest "$csec" "$s")"
      rm -f "$work"/bare*.xlsx
      read -r s kb rc < <(measure "$bin/qm-batch" --data-dir "$data" export "${argv[@]}")
      [ "$rc" = 0 ] || echo "$name export of $n ended with exit code $rc" >&2
      esec="$(fastest "$esec" "$s")"
      [ "$kb" -gt "$ekb" ] && ekb="$kb"
      omb=$(( $(cat "$work"/out* | wc -c) / 1048576 ))
      rm -f "$work"/out*
    done
    printf '%-8s %-14s %9s %10s %10s %6s %8s %9s\n' "$n" "$name" "$esec" \
      "$(rate "$n" "$esec")" "$csec" \
      "$(ratio "$esec" "$csec")" "$((ekb / 1024))" "$omb"
  done
  rm -rf "$data"
done
