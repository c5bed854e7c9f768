#!/usr/bin/env bash
# Checks that the C and C++ sources follow .clang-format.
#   scripts/check_format.sh          every tracked or new source file
#   scripts/check_format.sh --fix    rewrites the files that differ
# Prints the files that differ and exits 1 when there are any.
# clang-format runs once per batch of files, the batches side by side (a
# start of clang-format costs as much as formatting a few files).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fix=0
[ "${1:-}" = "--fix" ] && fix=1
if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.c' '*.cpp' '*.h' |
  while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ ${#files[@]} -eq 0 ] && exit 0
workers=$(nproc)
# Four batches a worker, so that one slow batch does not hold the end.
batch=$(((${#files[@]} + workers * 4 - 1) / (workers * 4)))
if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n "$batch" -P "$workers" clang-format -i
  exit 0
fi
# A batch names the files that differ from the checker's messages
# ("FILE:LINE:COLUMN: error: code should be clang-formatted"); a batch that
# failed without naming one is checked again file by file.
check_batch='
messages=$(clang-format --dry-run -Werror --ferror-limit=1 "$@" 2>&1 >/dev/null) && exit 0
named=$(printf "%s\n" "$messages" |
  sed -n "s/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
if [ -n "$named" ]; then
  printf "%s\n" "$named"
  exit 0
fi
for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done'
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n "$batch" -P "$workers" sh -c "$check_batch" sh | sort)
if [ -n "$bad" ]; then
  echo "Not formatted as .clang-format says (scripts/check_format.sh --fix rewrites them):"
  echo "$bad" | sed 's/^/  /'
  exit 1
fi
echo "Formatting: ${#files[@]} files follow .clang-format."
