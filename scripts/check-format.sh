#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says;
# clang-format names each place. Mend with: clang-format -i FILE...
#   scripts/check-format.sh            every .h/.cpp under src, tests, bench, fuzz, resources/tools
#   scripts/check-format.sh FILE...    only these files
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src tests bench fuzz resources/tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi
[ "${#files[@]}" -gt 0 ] || exit 0
clang-format --dry-run -Werror "${files[@]}"
