#!/usr/bin/env bash
# Configures and builds one build type into build/<type>.
#   scripts/build.sh [Release|Asan|RelWithDebInfo] [cmake options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-RelWithDebInfo}
shift || true
dir="$top/build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
