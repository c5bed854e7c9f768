#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds, and
# runs every test: first the normal build, then the AddressSanitizer/UBSan
# build; then the ThreadSanitizer build of the thread tests alone, and a
# Release build of the libraries with clang.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
jobs=$(nproc)
status=0
echo "=== Formatting"
if ! "$top/scripts/check_format.sh"; then
  status=1
fi
for type in RelWithDebInfo Asan; do
  dir="$top/build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
  echo "=== $type build"
  # The sanitizer build leaves out the benchmarks: they are measured in the
  # normal build only.
  # Both carry line tables only (QOR_DEBUG_INFO=lines): reports keep their
  # lines at a third less compiling.
  if [ "$type" = Asan ]; then
    "$top/scripts/build.sh" "$type" -DQOR_BUILD_BENCH=OFF -DQOR_DEBUG_INFO=lines
  else
    "$top/scripts/build.sh" "$type" -DQOR_DEBUG_INFO=lines
  fi
  echo "=== $type tests"
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
  # Twice as many tests as cores: many tests mostly wait for a peer's
  # time-outs, and the suite holds under load.
  if ! (cd "$dir" && ctest --output-on-failure -j"$((jobs * 2))" --timeout 600); then
    status=1
  fi
done

echo "=== Tsan build (the thread tests)"
"$top/scripts/build.sh" Tsan -DQOR_BUILD_BENCH=OFF -DQOR_DEBUG_INFO=lines --target qor_thread_tests
echo "=== Tsan tests"
if ! "$top/scripts/tsan_tests.sh" "$top/build/tsan" -j"$jobs"; then
  status=1
fi

echo "=== Release build of the libraries with clang"
if ! "$top/scripts/build.sh" Release --dir clang-release --target qor_libraries \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_BUILD_BENCH=OFF; then
  status=1
fi

if command -v clang++ >/dev/null; then echo "=== Fuzz smoke" && { "$top/fuzz/smoke.sh" || status=1; }; fi
exit $status
