#!/usr/bin/env bash
# Throughput of the plug-ins without a free peer: a file (16 MiB) sent ours to
# ours through qorxfer with Quick-VAN, TransIt and MLink, over a
# pseudo-terminal pair and over a socket pair, beside sz to rz in the same
# run.  A protocol whose plug-in is not built beside qorxfer is skipped with a
# line saying so.  Prints, per pair and link: MiB/s over the wall time until
# both sides have ended, MiB/s over the data phase (from the moment the
# received file appears until the sender has ended; the protocols' own
# waits, such as the MLink receiver's six seconds before it asks for a
# header or the TransIt receiver's three after the batch, lie outside it),
# and the CPU seconds (user and system) of both sides together.  Each pair runs ROUNDS times (3 unless set
# in the environment) and the medians are shown, with the number of rounds
# whose received file differed from the sent one.  The "shape" rows are
# window_pair (built beside the benchmarks) moving Quick-VAN's and
# TransIt's blocks and answers with no other work: the most their windows
# let through on the same link.
#   [ROUNDS=N] run.sh QORXFER [MIB]
set -euo pipefail
qorxfer=$(realpath "${1:?usage: run.sh QORXFER [MIB]}")
mib=${2:-16}
rounds=${ROUNDS:-3}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS must be a positive number" >&2; exit 2; }
bin=$(dirname "$qorxfer")
for tool in socat sz rz; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
head -c $((mib << 20)) /dev/urandom >"$work/src/bench.bin"
# cpu.sh OUT END COMMAND...: runs the command, appends its CPU seconds to
# OUT and writes the time it ended to END (unless END is -).
cat >"$work/cpu.sh" <<'INNER'
#!/usr/bin/env bash
out=$1 end=$2; shift 2
TIMEFORMAT="%U %S"
{ time "$@" 2>/dev/null ; } 2>>"$out"
[ "$end" = - ] || date +%s.%N >"$end"
INNER
chmod +x "$work/cpu.sh"

# once LINK LEFT RIGHT: one transfer in dst; appends "wall data cpu ok" (the
# seconds until both sides ended, from the file's appearance until the
# sender (LEFT) ended, CPU seconds, 1 when the file arrived whole) to
# rounds.log.
once() {
  local kind=$1 left=$2 right=$3 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/bench.bin" "$work/cpu.log" "$work/first" "$work/full"
  : >"$work/cpu.log"
  local start end first full
  start=$(date +%s.%N)
  # The moment the received file appears marks the start of the data.
  (while [ ! -e "$work/dst/bench.bin" ]; do sleep 0.002; done; date +%s.%N >"$work/first") &
  local watcher=$!
  # socat waits (-t) until the second side has ended too.
  (cd "$work/dst" && socat -t 60 SYSTEM:"$work/cpu.sh $work/cpu.log $work/full $left"$options \
      SYSTEM:"$work/cpu.sh $work/cpu.log - $right"$options >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  first=$start
  [ -s "$work/first" ] && first=$(cat "$work/first")
  full=$end
  [ -s "$work/full" ] && full=$(cat "$work/full")
  local whole=1
  cmp -s "$work/src/bench.bin" "$work/dst/bench.bin" || whole=0
  awk -v a="$start" -v f="$first" -v g="$full" -v b="$end" -v w="$whole" \
    '{ cpu += $1 + $2 } END { printf "%.6f %.6f %.3f %d\n", b - a, g - f, cpu, w }' \
    "$work/cpu.log" >>"$work/rounds.log"
}

# run NAME LINK LEFT RIGHT: ROUNDS transfers, then one line of medians.
run() {
  local name=$1 kind=$2 left=$3 right=$4
  : >"$work/rounds.log"
  for ((round = 0; round < rounds; ++round)); do once "$kind" "$left" "$right"; done
  awk -v n="$name" -v k="$kind" -v m="$mib" '
    function median(a, count,    i, j, t) {
      for (i = 2; i <= count; ++i)
        for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
    }
    { ++count; wall[count] = m / $1; data[count] = m / $2; cpu[count] = $3; bad += 1 - $4 }
    END {
      printf "%-20s %-7s %8.1f MiB/s %8.1f MiB/s %7.2f s CPU  %s\n", n, k, median(wall, count),
        median(data, count), median(cpu, count), bad ? bad " of " count " FAILED" : "ok"
    }' "$work/rounds.log"
}

# The bound of a windowed protocol's shape on a link: window_pair's two
# sides doing no work but the blocks and answers (data MiB/s, median).
pair=$(dirname "$bin")/bench/window_pair
bound() {
  local name=$1 kind=$2 options="" rates=""
  shift 2
  [ -x "$pair" ] || return 0
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  for ((round = 0; round < rounds; ++round)); do
    rates+="$(socat -t 60 SYSTEM:"$pair send $*"$options SYSTEM:"$pair receive $*"$options 2>&1 \
      >/dev/null | tail -n 1) "
  done
  echo "$rates" | tr ' ' '\n' | sed '/^$/d' | sort -g |
    awk -v n="$name" -v k="$kind" '{ v[NR] = $1 } END {
      printf "%-20s %-7s %14s %8.1f MiB/s   (no work: the window'"'"'s bound)\n", n, k, "", v[int((NR + 1) / 2)] }'
}

printf "%-20s %-7s %14s %14s %12s   (medians of %d rounds)\n" pair link wall data cpu "$rounds"
for kind in pty socket; do
  run "sz -> rz" $kind "sz -q ../src/bench.bin" "rz -q -y"
  for plugin in quickvan:QORQV32 transit:QORTRSIT32 mlink:QORMLK32; do
    protocol=${plugin%%:*}
    library=${plugin##*:}
    if [ ! -e "$bin/$library.so" ]; then
      echo "$protocol: $library.so is not built beside qorxfer: skipped"
      continue
    fi
    run "$protocol ours->ours" $kind "$qorxfer $protocol send ../src/bench.bin" \
      "$qorxfer $protocol receive ."
  done
  # Quick-VAN: 132-byte blocks of 128, a window of 30, 'A' (5 bytes) every
  # 8; TransIt G: 128 characters carrying 106, a window of 4, an
  # acknowledgement (8 characters) every third.
  bound "quickvan shape" $kind $(( (mib << 20) / 128 )) 132 128 30 8 5
  bound "transit shape" $kind $(( ((mib << 20) + 105) / 106 )) 128 106 4 3 8
done
