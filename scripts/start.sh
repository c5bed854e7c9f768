#!/usr/bin/env bash
# Installs what is missing, builds, and starts the terminal program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" RelWithDebInfo
exec "$top/build/relwithdebinfo/bin/QORWin32" "$@"
