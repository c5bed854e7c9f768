#!/usr/bin/env bash
# Zmodem throughput: a 64 MiB file over a pseudo-terminal pair and over a
# socket pair, with our plug-in (through qorxfer) sending to rz, sz sending
# to our receiver, sz to rz, and ours to ours, in one run.  Prints MiB/s
# (wall time until both sides have ended) and the CPU seconds (user and
# system) of both sides together.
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
# cpu.sh OUT COMMAND...: runs the command and appends its CPU seconds to OUT.
cat >"$work/cpu.sh" <<'INNER'
#!/usr/bin/env bash
out=$1; shift
TIMEFORMAT="%U %S"
{ time "$@" 2>/dev/null ; } 2>>"$out"
INNER
chmod +x "$work/cpu.sh"

# run NAME LINK LEFT RIGHT: one transfer in dst.
run() {
  local name=$1 kind=$2 left=$3 right=$4 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin" "$work/cpu.log"
  local start end
  start=$(date +%s.%N)
  (cd "$work/dst" && socat SYSTEM:"$work/cpu.sh $work/cpu.log $left"$options \
      SYSTEM:"$work/cpu.sh $work/cpu.log $right"$options >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  local verdict=ok
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || verdict=FAILED
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" \
    '{ cpu += $1 + $2 } END { printf "%-18s %-7s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, m / (b - a), cpu, v }' \
    "$work/cpu.log"
}

printf "%-18s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  run "qorxfer -> rz" $kind "$qorxfer zmodem send ../src/bench.bin" "rz -q -y"
  run "sz -> qorxfer" $kind "sz -q ../src/bench.bin" "$qorxfer zmodem receive ."
  run "sz -> rz" $kind "sz -q ../src/bench.bin" "rz -q -y"
  run "qorxfer -> qorxfer" $kind "$qorxfer zmodem send ../src/bench.bin" "$qorxfer zmodem receive ."
done
