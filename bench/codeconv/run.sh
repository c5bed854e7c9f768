#!/bin/sh
# Converter speed beside iconv and nkf on the same generated corpus.
#   bench/codeconv/run.sh [BUILD_DIR] [MiB]
# BUILD_DIR defaults to build/RelWithDebInfo; MiB (at least 10) to 12.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build/RelWithDebInfo"}
mib=${2:-12}
cmake --build "$build" --target codeconv_bench qorconv >/dev/null
for tool in iconv nkf; do
  command -v "$tool" >/dev/null 2>&1 || echo "*** $tool is not installed: its rows are skipped ***"
done
exec "$build/bin/codeconv_bench" "$mib"
