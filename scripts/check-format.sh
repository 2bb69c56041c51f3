#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is formatted as .clang-format
# says (CI runs it); --fix formats them in place instead. Exit status 1
# names the files that differ. clang-format comes from scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing; scripts/setup.sh installs it" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.h')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P 4 -n 40 clang-format -i
  exit 0
fi
out=$(printf '%s\0' "${files[@]}" | xargs -0 -P 4 -n 40 clang-format --dry-run --Werror 2>&1) || true
bad=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$out" | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ] || grep -q "^error\|No such file" <<<"$out"; then
  echo "check-format: not formatted as .clang-format says (scripts/check-format.sh --fix formats them):" >&2
  if [ -n "$bad" ]; then sed 's/^/  /' <<<"$bad" >&2; else echo "$out" >&2; fi
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says" >&2
