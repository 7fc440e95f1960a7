#!/usr/bin/env bash
# One entry point: install what is missing, build, then start the program or run the tests.
#   ./build.sh run        build and start Quillmark Analyser
#   ./build.sh test       build and run the whole test suite
#   ./build.sh sanitize   the test suite built with AddressSanitizer and UBSan (build-asan/)
#   ./build.sh tsan       the threaded tests built with ThreadSanitizer (build-tsan/)
#   ./build.sh bench      build and run the benchmarks (build-bench/)
#   ./build.sh fuzz [S]   build the fuzz targets (build-fuzz/, clang) and run each for S seconds (30)
# Under CI (CI set) every mode builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
what="${1:-run}"
jobs="$(nproc)"

bash scripts/install-deps.sh
# The set-up above installed every outside tool the tests call (xmllint, ofxdump, ...):
# a test that finds one missing fails instead of skipping.
export QM_REQUIRE_TOOLS=1

werror=OFF
[ -n "${CI:-}" ] && werror=ON

# The tests that run threads of their own, by test name: the insert pipeline,
# the import/export worker and the stop check.
threaded_tests='insert_pipeline|worker|stop_check'

configure() {  # folder, extra cmake arguments...
  local dir="$1"; shift
  cmake -S . -B "$dir" -DQM_WERROR="$werror" "$@" >/dev/null
}

case "$what" in
  run)
    configure build -DQM_BUILD_TESTS=OFF
    cmake --build build -j "$jobs"
    exec build/bin/quillmark-analyser
    ;;
  test)
    configure build -DQM_BUILD_TESTS=ON
    cmake --build build -j "$jobs"
    cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
    ;;
  sanitize)
    configure build-asan -DQM_BUILD_TESTS=ON -DQM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    cmake --build build-asan -j "$jobs"
    cd build-asan && QT_QPA_PLATFORM=offscreen \
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs"
    ;;
  tsan)
    tsan=(-fsanitize=thread -fno-omit-frame-pointer)
    configure build-tsan -DQM_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS="${tsan[*]}" -DCMAKE_CXX_FLAGS="${tsan[*]}" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
    # Only the threaded tests are built: a test named area.test_x is the executable area_test_x.
    mapfile -t targets < <(ctest --test-dir build-tsan -N -R "$threaded_tests" |
      sed -n 's/^ *Test *#[0-9]*: *//p' | tr . _)
    [ "${#targets[@]}" -gt 0 ] || { echo "no threaded tests match '$threaded_tests'" >&2; exit 1; }
    cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
    cd build-tsan && QT_QPA_PLATFORM=offscreen \
      TSAN_OPTIONS="suppressions=$PWD/../scripts/tsan.supp:second_deadlock_stack=1" \
      ctest --output-on-failure -j "$jobs" -R "$threaded_tests"
    ;;
  bench)
    configure build-bench -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
    cmake --build build-bench -j "$jobs"
    bash bench/run.sh build-bench
    exec bash bench/exports.sh build-bench
    ;;
  fuzz)
    exec bash scripts/fuzz.sh "${2:-30}"
    ;;
  *)
    echo "usage: $0 run|test|sanitize|tsan|bench|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
