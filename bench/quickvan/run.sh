#!/usr/bin/env bash
# Quick-VAN throughput: a 64 MiB file over a pseudo-terminal pair and over a
# socket pair, with our plug-in (through qorxfer) sending to the host's side
# (qorhostemu), the host's side sending to our receiver, and ours to ours.
# Prints MiB/s (wall time until both sides have ended; our receiver waits
# four seconds before it starts) and the CPU seconds of both sides together.
#   run.sh QORXFER QORHOSTEMU [MIB]
set -euo pipefail
qorxfer=${1:?usage: run.sh QORXFER QORHOSTEMU [MIB]}
hostemu=${2:?usage: run.sh QORXFER QORHOSTEMU [MIB]}
mib=${3:-64}
command -v socat >/dev/null || { echo "*** socat is not installed: benchmark skipped ***"; exit 0; }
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
    '{ cpu += $1 + $2 } END { printf "%-20s %-7s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, m / (b - a), cpu, v }' \
    "$work/cpu.log"
}

printf "%-20s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  run "qorxfer -> hostemu" $kind "$qorxfer quickvan send ../src/bench.bin" "$hostemu quickvan receive ."
  run "hostemu -> qorxfer" $kind "$hostemu quickvan send ../src/bench.bin" "$qorxfer quickvan receive ."
  run "qorxfer -> qorxfer" $kind "$qorxfer quickvan send ../src/bench.bin" "$qorxfer quickvan receive ."
done
