#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says;
# clang-format names each place. Mend with: clang-format -i FILE...
# With no arguments it also parses every shell script (bash -n): nothing else runs
# the bench scripts, so a slip there would go unseen until the next bench.
#   scripts/check-format.sh            every .h/.cpp under src, tests, bench, fuzz, resources/tools
#   scripts/check-format.sh FILE...    only these files
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -eq 0 ]; then
  mapfile -t scripts < <(find .ci bench scripts fuzz build.sh -type f \( -name '*.sh' -o -path .ci/run -o -name build.sh \) | sort)
  bad=0
  for s in "${scripts[@]}"; do
    bash -n "$s" || bad=1
  done
  [ "$bad" -eq 0 ] || { echo "shell scripts above do not parse" >&2; exit 1; }
fi

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src tests bench fuzz resources/tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi
[ "${#files[@]}" -gt 0 ] || exit 0
clang-format --dry-run -Werror "${files[@]}"
