#!/usr/bin/env bash
# Peak memory and time of an OFX import of a file of many tags: by default
# 10 million tags (some 90 MB), one statement of short transactions.
#   bash bench/ofx_memory.sh [BUILD_DIR]     (BUILD_DIR default build-bench)
# QM_BENCH_OFX_TAGS sets the number of tags; QM_BENCH_QM_BATCH another qm-batch to measure.
BUILD_DIR="${1:-build-bench}"
source "$(dirname "$0")/common.sh"
batch="${QM_BENCH_QM_BATCH:-$bin/qm-batch}"
tags="${QM_BENCH_OFX_TAGS:-10000000}"
file="$work/statement.ofx"

# Eight tags a transaction, a transaction a line.
awk -v tags="$tags" 'BEGIN {
  printf "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n"
  printf "<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>NL91ABNA0417164300\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n"
  n = int((tags - 20) / 8)
  for (i = 1; i <= n; i++)
    printf "<STMTTRN><DTPOSTED>20240105</DTPOSTED><TRNAMT>-%d</TRNAMT><NAME>N</NAME></STMTTRN>\n", i % 9 + 1
  printf "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0.00\r\n<DTASOF>20240131\r\n</LEDGERBAL>\r\n</STMTRS>\r\n"
  printf "</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n"
}' > "$file"

mb=$(( $(stat -c %s "$file") / 1048576 ))
count=$(grep -o '<' "$file" | wc -l)
sync
read -r sec kb rc < <("$bin/qm-bench-measure" "$batch" --data-dir "$work/data" import "$file")
[ "$rc" = 0 ] || echo "the import ended with exit code $rc" >&2
printf '%-10s %8s %9s %9s\n' tags "file MB" "import s" "peak MB"
printf '%-10s %8s %9s %9s\n' "$count" "$mb" "$sec" "$((kb / 1024))"
