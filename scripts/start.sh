#!/usr/bin/env bash
# Installs what is missing, builds, and starts the terminal program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" RelWithDebInfo
program="$top/build/relwithdebinfo/bin/QORWin32"
if [ ! -x "$program" ]; then
  echo "The terminal program is not part of this build yet; the libraries and tools are in $(dirname "$program")." >&2
  exit 1
fi
exec "$program" "$@"
