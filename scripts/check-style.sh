#!/usr/bin/env bash
# Fails when a C++ file in src, tests or bench is not as clang-format (the repository's .clang-format) writes it,
# or when an if/else/for/while body has no braces. `scripts/check-style.sh --fix` rewrites the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--fix" ]; then
  python3 scripts/braces.py "${files[@]}"
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
python3 scripts/braces.py --check "${files[@]}" || status=1
clang-format --dry-run --Werror "${files[@]}" || status=1
if [ $status -ne 0 ]; then
  echo "check-style: run scripts/check-style.sh --fix" >&2
fi
exit $status
