#!/usr/bin/env bash
# Runs the thread tests of a ThreadSanitizer build (the cases labelled
# "threads") under ctest; any report fails its case.
#   scripts/tsan_tests.sh BUILD_DIR [ctest options...]
# ThreadSanitizer needs its fixed memory layout: on kernels with many bits
# of address randomisation it stops with "unexpected memory mapping", so
# the run goes without randomisation (setarch -R) where that is allowed.
set -euo pipefail
dir=${1:?build folder}
shift
runner=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
else
  echo "tsan_tests: setarch -R is not available; running with address randomisation" >&2
fi
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}
cd "$dir"
exec "${runner[@]}" ctest -L threads --output-on-failure --timeout 600 "$@"
