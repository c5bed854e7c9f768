#!/usr/bin/env bash
# Builds the fuzz targets in build/fuzz (clang, libFuzzer, ASan, UBSan) and
# runs each over its seed corpus and then for a bounded number of inputs
# (fewer for the targets that go through files on every input).  Exits
# non-zero when a target finds a fault.
#   fuzz/smoke.sh [SCALE]   (percent of the usual number of inputs, default 100)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-100}
dir="$top/build/fuzz"
cmake -C "$top/fuzz/config.cmake" -S "$top" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j"${QOR_FUZZ_JOBS:-3}" --target qor_fuzz_all
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
status=0
printf '%-12s %10s  %s\n' target executions result
for corpus in "$top"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  case "$name" in
    dialer_lines) runs=600 ;;
    profile | zrp | registry | net_file | charge_table | quickvan | macro_image | macro_source | macro_run | macro_trace) runs=2000 ;;
    icon | icon_file) runs=4000 ;;
    mlink) runs=5000 ;;
    bplus) runs=5000 ;;
    transit) runs=8000 ;;
    *) runs=20000 ;;
  esac
  runs=$((runs * scale / 100))
  log="$dir/fuzz/$name.smoke.log"
  scratch=$(mktemp -d)
  # New inputs and findings go to the scratch folder, never into the sources.
  mkdir "$scratch/corpus"
  cp "$corpus"/* "$scratch/corpus/"
  if (cd "$scratch" && "$dir/fuzz/${name}_fuzz" -runs="$runs" -seed=1 -max_len=4096 \
        -artifact_prefix="$scratch/" "$scratch/corpus" >"$log" 2>&1); then
    result=ok
  else
    result="FAULT (log: $log)"
    cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$dir/fuzz/" 2>/dev/null || true
    status=1
  fi
  rm -rf "$scratch"
  executions=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || echo "-")
  printf '%-12s %10s  %s\n' "$name" "$executions" "$result"
done
exit $status
