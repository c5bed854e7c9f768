#!/usr/bin/env bash
# Zmodem throughput: a 64 MiB file over a pseudo-terminal pair and over a
# socket pair, with our plug-in (through qorxfer) sending to rz, sz sending
# to our receiver, sz to rz, and ours to ours.  Prints MiB/s and the CPU
# seconds of both sides for each pair.
#   run.sh QORXFER [MIB]
set -euo pipefail
qorxfer=${1:?usage: run.sh QORXFER [MIB]}
mib=${2:-64}
for tool in socat sz rz; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
head -c $((mib << 20)) /dev/urandom >"$work/src/bench.bin"

# run NAME LINK LEFT RIGHT: one transfer in dst, timed with its children.
run() {
  local name=$1 kind=$2 left=$3 right=$4 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin"
  local TIMEFORMAT="%R %U %S"
  local times
  times=$( { time (cd "$work/dst" && socat -t 30 SYSTEM:"$left"$options SYSTEM:"$right"$options \
      >/dev/null 2>&1) ; } 2>&1 )
  read -r real user sys <<<"$times"
  local verdict=ok
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || verdict=FAILED
  awk -v n="$name" -v k="$kind" -v r="$real" -v u="$user" -v s="$sys" -v m="$mib" -v v="$verdict" \
    'BEGIN { printf "%-16s %-7s %9.1f MiB/s %7.2f s CPU  %s\n", n, k, m / r, u + s, v }'
}

printf "%-16s %-7s %15s %12s\n" pair link throughput cpu
for kind in pty socket; do
  run "qorxfer -> rz" $kind "$qorxfer zmodem send ../src/bench.bin" "rz -q -y"
  run "sz -> qorxfer" $kind "sz -q ../src/bench.bin" "$qorxfer zmodem receive ."
  run "sz -> rz" $kind "sz -q ../src/bench.bin" "rz -q -y"
  run "qorxfer -> qorxfer" $kind "$qorxfer zmodem send ../src/bench.bin" "$qorxfer zmodem receive ."
done
