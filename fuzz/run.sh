#!/usr/bin/env bash
# Longer fuzzing campaigns: each target for SECONDS (default 60), up to JOBS
# targets at a time (default 3), on a copy of its seed corpus so the
# checked-in seeds stay small.  Findings land in build/fuzz/findings/NAME/.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
jobs=${QOR_FUZZ_JOBS:-3}
dir="$top/build/fuzz"
cmake -C "$top/fuzz/config.cmake" -S "$top" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j"$jobs" --target qor_fuzz_all
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for corpus in "$top"/fuzz/corpus/*/; do names+=("$(basename "$corpus")"); done
fi
campaign() {
  local name=$1
  local work="$dir/campaign/$name" findings="$dir/findings/$name"
  rm -rf "$work" && mkdir -p "$work" "$findings"
  cp "$top/fuzz/corpus/$name"/* "$work/"
  if (cd "$work" && "$dir/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$findings/" "$work" >"$dir/campaign/$name.log" 2>&1); then
    result=ok
  else
    result="FAULT (log: $dir/campaign/$name.log)"
  fi
  executions=$(grep -o 'Done [0-9]* runs' "$dir/campaign/$name.log" | grep -o '[0-9]*' || echo "-")
  printf '%-12s %12s  %s\n' "$name" "$executions" "$result"
}
printf '%-12s %12s  %s\n' target executions result
running=0
for name in "${names[@]}"; do
  campaign "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
if ls "$dir"/findings/*/crash-* "$dir"/findings/*/leak-* "$dir"/findings/*/timeout-* >/dev/null 2>&1; then
  exit 1
fi
