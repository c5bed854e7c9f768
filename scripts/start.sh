#!/usr/bin/env bash
# Installs what is missing, builds the program (with its libraries,
# plug-ins and resources, not the tests and benchmarks) and starts it.
# To start the built program again without building:
#   build/relwithdebinfo/bin/QORWin32
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" RelWithDebInfo --target qor_program
program="$top/build/relwithdebinfo/bin/QORWin32"
if [ ! -x "$program" ]; then
  echo "The terminal program is not part of this build yet; the libraries and tools are in $(dirname "$program")." >&2
  exit 1
fi
exec "$program" "$@"
