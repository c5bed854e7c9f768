#!/usr/bin/env bash
# X/Ymodem throughput: a file (16 MiB unless told) over a pseudo-terminal
# pair and over a socket pair, Xmodem-1K and Ymodem, each way between our
# plug-in (through qorxfer) and lrzsz (sx/rx, sb/rb), beside lrzsz to
# itself, in one run.  Prints MiB/s (wall time until both sides have ended)
# and the CPU seconds (user and system) of both sides together.  A pair
# that has not ended within two minutes is shown as such.
#   run.sh QORXFER [MIB]
set -euo pipefail
qorxfer=$(realpath "${1:?usage: run.sh QORXFER [MIB]}")
mib=${2:-16}
for tool in socat sx rx sb rb timeout; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
head -c $((mib << 20)) /dev/urandom >"$work/src/bench.bin"
# cpu.sh OUT COMMAND...: runs the command and appends its CPU seconds to
# OUT.  hold.sh: the same, then keeps its end of the line open until the
# line closes, for the receiver (a pseudo-terminal may lose the last
# acknowledgement of a side that has gone).
cat >"$work/cpu.sh" <<'INNER'
#!/usr/bin/env bash
out=$1; shift
TIMEFORMAT="%U %S"
{ time "$@" 2>/dev/null ; } 2>>"$out"
INNER
cat >"$work/hold.sh" <<'INNER'
#!/usr/bin/env bash
"$(dirname "$0")/cpu.sh" "$@"
cat >/dev/null 2>&1
INNER
chmod +x "$work/cpu.sh" "$work/hold.sh"

# run NAME LINK LEFT RIGHT RECEIVED: one transfer in dst; RECEIVED is the
# name the receiver writes.  Xmodem pads the last block, so the first MIB
# mebibytes are compared.
run() {
  local name=$1 kind=$2 left=$3 right=$4 received=$5 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/"* "$work/cpu.log"
  local start end status=0 verdict=ok
  start=$(date +%s.%N)
  # The programs' own statuses are not what is measured (rb may fail at its
  # exit after a whole transfer); the received file is.
  (cd "$work/dst" && timeout 120 socat -t 2 SYSTEM:"$work/cpu.sh $work/cpu.log $left"$options \
      SYSTEM:"$work/hold.sh $work/cpu.log $right"$options >/dev/null 2>&1) || status=$?
  end=$(date +%s.%N)
  cmp -s -n $((mib << 20)) "$work/src/bench.bin" "$work/dst/$received" || verdict=FAILED
  if [ "$status" = 124 ]; then verdict="did not end"; fi
  touch "$work/cpu.log"
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" \
    '{ cpu += $1 + $2 } END { printf "%-16s %-7s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, m / (b - a), cpu, v }' \
    "$work/cpu.log"
}

printf "%-16s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  run "qorxfer 1K -> rx" $kind "$qorxfer xmodem-1k send ../src/bench.bin" "rx -q -c got.bin" got.bin
  run "sx -k -> qorxfer" $kind "sx -q -k ../src/bench.bin" "$qorxfer -n got.bin xmodem-1k receive ." got.bin
  run "sx -k -> rx" $kind "sx -q -k ../src/bench.bin" "rx -q -c got.bin" got.bin
  run "qorxfer Y -> rb" $kind "$qorxfer ymodem send ../src/bench.bin" "rb -q" bench.bin
  run "sb -> qorxfer Y" $kind "sb -q ../src/bench.bin" "$qorxfer ymodem-batch receive ." bench.bin
  run "sb -> rb" $kind "sb -q ../src/bench.bin" "rb -q" bench.bin
done
