#!/usr/bin/env bash
# Configures and builds one build type into build/<type> (or build/<dir>).
#   scripts/build.sh [Release|Debug|RelWithDebInfo|Asan|Tsan] [--dir NAME]
#                    [--target TARGET]... [cmake options...]
# --dir names the build folder under build/ (another compiler's build of the
# same type, say); each --target builds that target alone instead of the
# whole tree.  QOR_JOBS sets the parallel jobs (default: one per core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-RelWithDebInfo}
shift || true
dir="$top/build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
targets=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir)
      dir="$top/build/$2"
      shift 2
      ;;
    --target)
      targets+=(--target "$2")
      shift 2
      ;;
    *)
      options+=("$1")
      shift
      ;;
  esac
done
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${options[@]}" >/dev/null
cmake --build "$dir" -j"${QOR_JOBS:-$(nproc)}" "${targets[@]}"
