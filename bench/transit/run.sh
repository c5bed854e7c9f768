#!/usr/bin/env bash
# TransIt throughput: a file of MIB MiB over a pseudo-terminal pair and over
# a socket pair, with our plug-in (through qorxfer) sending to our receiver,
# to the host's side (qorhostemu), and the host's side sending to ours.
# Prints MiB/s (wall time until both sides have ended; our receiver waits
# three seconds after the end of the batch, as the protocol has it, and
# that wait is taken out) and the CPU seconds of both sides together.
#   run.sh QORXFER QORHOSTEMU [MIB]
set -euo pipefail
qorxfer=${1:?usage: run.sh QORXFER QORHOSTEMU [MIB]}
hostemu=${2:?usage: run.sh QORXFER QORHOSTEMU [MIB]}
mib=${3:-32}
command -v socat >/dev/null || { echo "*** socat is not installed: benchmark skipped ***"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
head -c $((mib << 20)) /dev/urandom >"$work/src/bench.bin"
cat >"$work/cpu.sh" <<'INNER'
#!/usr/bin/env bash
out=$1; shift
TIMEFORMAT="%U %S"
{ time "$@" 2>/dev/null ; } 2>>"$out"
INNER
chmod +x "$work/cpu.sh"

# run NAME LINK LEFT RIGHT WAIT: one transfer in dst; WAIT seconds are taken
# out of the wall time.
run() {
  local name=$1 kind=$2 left=$3 right=$4 wait=$5 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin" "$work/cpu.log"
  local start end
  start=$(date +%s.%N)
  (cd "$work/dst" && socat -t 10 SYSTEM:"$work/cpu.sh $work/cpu.log $left"$options \
      SYSTEM:"$work/cpu.sh $work/cpu.log $right"$options >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  local verdict=ok
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || verdict=FAILED
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" -v w="$wait" \
    '{ cpu += $1 + $2 } END { printf "%-20s %-7s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, m / (b - a - w), cpu, v }' \
    "$work/cpu.log"
}

printf "%-20s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  run "qorxfer -> qorxfer" $kind "$qorxfer transit send ../src/bench.bin" "$qorxfer transit receive ." 3
  run "qorxfer -> hostemu" $kind "$qorxfer transit send ../src/bench.bin" "$hostemu transit receive ." 0
  run "hostemu -> qorxfer" $kind "$hostemu transit send ../src/bench.bin" "$qorxfer transit receive ." 3
done
