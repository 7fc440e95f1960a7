#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz/, clang with AddressSanitizer and UBSan)
# and runs each for the given number of seconds, all at the same time.
#   scripts/fuzz.sh SECONDS [TARGET...]    TARGET: detect mt940 camt coda ofx (default: all)
# The seeds are fuzz/seeds/<format>, the tests' own sample files and, when present,
# ../shared/fixtures; what a run adds stays in build-fuzz/corpus/<target> for the next
# run. A crash, a hang (over 10 s), a leak or a sanitizer report leaves its input in
# build-fuzz/findings/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: $0 SECONDS [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(detect mt940 camt coda ofx)

# The compiler and the fuzzer's runtime, only when missing.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Warnings are errors under CI, as in every other build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build-fuzz -DQM_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

fixtures=../shared/fixtures
seeds_of() {  # target -> its seed folders
  local t="$1" dirs=()
  case "$t" in
    detect) dirs=(fuzz/seeds tests/import/data tests/import/camt/data tests/import/coda/data tests/import/ofx/data "$fixtures") ;;
    mt940) dirs=(fuzz/seeds/mt940 tests/import/data/mt940 "$fixtures/mt940") ;;
    camt) dirs=(fuzz/seeds/camt tests/import/camt/data "$fixtures/camt") ;;
    coda) dirs=(fuzz/seeds/coda tests/import/coda/data "$fixtures/coda") ;;
    ofx) dirs=(fuzz/seeds/ofx tests/import/ofx/data) ;;
    *) echo "unknown target: $t" >&2; exit 2 ;;
  esac
  for d in "${dirs[@]}"; do [ -d "$d" ] && echo "$d"; done
}

# The readers' files and databases on a memory file system where there is one:
# syncing each input's database to disk would cost most of the run.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=build-fuzz
scratch="$(mktemp -d -p "$scratch_root" qm-fuzz.XXXXXX)"
scratch="$(cd "$scratch" && pwd)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p build-fuzz/logs
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  mapfile -t seeds < <(seeds_of "$t")
  mkdir -p "$scratch/$t"
  (cd "build-fuzz/findings/$t" &&
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
      TMPDIR="$scratch/$t" ../../bin/"fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -dict="../../../fuzz/dict/$t.dict" -artifact_prefix="$PWD/" -print_final_stats=1 \
      ../../corpus/"$t" "${seeds[@]/#/../../../}" >"../../logs/$t.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then status=ok; else status=FOUND; failed=1; fi
  # The last status line: coverage, features, corpus and executions per second.
  done_line="$(grep -aE '^#[0-9]+[[:space:]]+DONE' "build-fuzz/logs/$t.log" | tail -1 || true)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "build-fuzz/logs/$t.log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/cov \1, features \2, corpus \3/p' <<<"$done_line")"
  printf '%-7s %-5s %s exec/s, %s\n' "$t" "$status" "${rate:-?}" "${cov:-see build-fuzz/logs/$t.log}"
  if [ "$status" = FOUND ]; then
    grep -aE 'ERROR|SUMMARY|runtime error|Test unit written' "build-fuzz/logs/$t.log" | head -20 >&2 || true
  fi
done
exit "$failed"
