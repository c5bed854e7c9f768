#!/usr/bin/env bash
# B Plus throughput: a file (64 MiB by default) over a pseudo-terminal pair
# and over a socket pair, the host emulator sending to our plug-in (through
# qorxfer) and our plug-in sending to it, with CRC-16 and with the
# checksum.  One packet at a time is outstanding, so this measures the
# round trip per 1024-byte packet as much as the coding.  Prints MiB/s
# (wall time until both sides have ended) and the CPU seconds (user and
# system) of both sides together.
#   run.sh QORXFER QORHOSTEMU [MIB]
set -euo pipefail
# The programs run in the work folders: their paths are made absolute.
qorxfer=$(realpath "${1:?usage: run.sh QORXFER QORHOSTEMU [MIB]}")
hostemu=$(realpath "${2:?usage: run.sh QORXFER QORHOSTEMU [MIB]}")
mib=${3:-64}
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

# run NAME LINK FOLDER LEFT RIGHT: one transfer, started in FOLDER.
run() {
  local name=$1 kind=$2 folder=$3 left=$4 right=$5 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin" "$work/cpu.log"
  local start end
  start=$(date +%s.%N)
  (cd "$folder" && socat SYSTEM:"$work/cpu.sh $work/cpu.log $left"$options \
      SYSTEM:"$work/cpu.sh $work/cpu.log $right"$options >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  local verdict=ok
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || verdict=FAILED
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" \
    '{ cpu += $1 + $2 } END { printf "%-22s %-7s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, m / (b - a), cpu, v }' \
    "$work/cpu.log"
}

printf "%-22s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  for cm in 1 0; do
    run "host -> qorxfer cm=$cm" $kind "$work/dst" \
      "$hostemu bplus --cm $cm send ../src/bench.bin" "$qorxfer bplus receive ."
    run "qorxfer -> host cm=$cm" $kind "$work/src" \
      "$hostemu bplus --cm $cm receive bench.bin ../dst" "$qorxfer bplus send bench.bin"
  done
done
