#!/usr/bin/env bash
# One plug-in's throughput against its peers: a file (MIB MiB) over a
# pseudo-terminal pair and over a socket pair, each pair of the protocol's
# table in turn.  Prints MiB/s (wall time until both sides have ended, less
# the protocol's own wait where it has one) and the CPU seconds (user and
# system) of both sides together.  qorhostemu is taken from beside qorxfer.
#   pairs.sh PROTOCOL QORXFER [MIB]
# bplus (64 MiB unless told): qorhostemu bplus each way, CRC-16 and the
#   checksum; one packet at a time is outstanding, so this measures the
#   round trip per 1024-byte packet as much as the coding.
# quickvan (64): ours to qorhostemu, qorhostemu to ours, ours to ours (our
#   receiver waits four seconds before it starts: counted).
# transit (32): ours to ours, to qorhostemu and from it (our receiver's
#   three seconds after the end of the batch, as the protocol has it, are
#   taken out).
# zmodem (64): ours to rz, sz to ours, sz to rz and ours to ours.
set -euo pipefail
usage="usage: pairs.sh bplus|quickvan|transit|zmodem QORXFER [MIB]"
protocol=${1:?$usage}
# The programs run in the work folders: their paths are made absolute.
qorxfer=$(realpath "${2:?$usage}")
hostemu=$(dirname "$qorxfer")/qorhostemu
# Per protocol: the default size, the tools it needs, socat's wait (-t) for
# the second side after the first has ended, the width of the pair column.
case "$protocol" in
  bplus) size=64 tools="socat" linger=0.5 width=22 ;;
  quickvan) size=64 tools="socat" linger=0.5 width=20 ;;
  transit) size=32 tools="socat" linger=10 width=20 ;;
  zmodem) size=64 tools="socat sz rz" linger=0.5 width=18 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
mib=${3:-$size}
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done

# The pairs of a link: "NAME|FOLDER|LEFT|RIGHT|WAIT", run in FOLDER (src or
# dst, the received file lands in dst), WAIT seconds taken out of the wall
# time.
pairs() {
  local q="$qorxfer $protocol" h="$hostemu $protocol"
  case "$protocol" in
    bplus)
      for cm in 1 0; do
        echo "host -> qorxfer cm=$cm|dst|$h --cm $cm send ../src/bench.bin|$q receive .|0"
        echo "qorxfer -> host cm=$cm|src|$h --cm $cm receive bench.bin ../dst|$q send bench.bin|0"
      done
      ;;
    quickvan)
      echo "qorxfer -> hostemu|dst|$q send ../src/bench.bin|$h receive .|0"
      echo "hostemu -> qorxfer|dst|$h send ../src/bench.bin|$q receive .|0"
      echo "qorxfer -> qorxfer|dst|$q send ../src/bench.bin|$q receive .|0"
      ;;
    transit)
      echo "qorxfer -> qorxfer|dst|$q send ../src/bench.bin|$q receive .|3"
      echo "qorxfer -> hostemu|dst|$q send ../src/bench.bin|$h receive .|0"
      echo "hostemu -> qorxfer|dst|$h send ../src/bench.bin|$q receive .|3"
      ;;
    zmodem)
      echo "qorxfer -> rz|dst|$q send ../src/bench.bin|rz -q -y|0"
      echo "sz -> qorxfer|dst|sz -q ../src/bench.bin|$q receive .|0"
      echo "sz -> rz|dst|sz -q ../src/bench.bin|rz -q -y|0"
      echo "qorxfer -> qorxfer|dst|$q send ../src/bench.bin|$q receive .|0"
      ;;
  esac
}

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

# run NAME LINK FOLDER LEFT RIGHT WAIT: one transfer.
run() {
  local name=$1 kind=$2 folder=$3 left=$4 right=$5 wait=$6 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin" "$work/cpu.log"
  local start end
  start=$(date +%s.%N)
  (cd "$work/$folder" && socat -t "$linger" SYSTEM:"$work/cpu.sh $work/cpu.log $left"$options \
      SYSTEM:"$work/cpu.sh $work/cpu.log $right"$options >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  local verdict=ok
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || verdict=FAILED
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" \
    -v w="$wait" -v f="%-${width}s %-7s %8.1f MiB/s %7.2f s CPU  %s\n" \
    '{ cpu += $1 + $2 } END { printf f, n, k, m / (b - a - w), cpu, v }' \
    "$work/cpu.log"
}

printf "%-${width}s %-7s %14s %12s\n" pair link throughput cpu
for kind in pty socket; do
  while IFS='|' read -r name folder left right wait; do
    run "$name" $kind "$folder" "$left" "$right" "$wait" </dev/null
  done < <(pairs)
done
