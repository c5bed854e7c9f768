#!/usr/bin/env bash
# X/Ymodem throughput: a file (16 MiB unless told) over a pseudo-terminal
# pair and over a socket pair, Xmodem-1K and Ymodem, each way between our
# plug-in (through qorxfer) and lrzsz (sx/rx, sb/rb), beside lrzsz to
# itself.  Prints MiB/s (wall time from the start until both sides have
# ended) and the CPU seconds (user and system) of each side.  A pair that
# has not ended within two minutes is shown as such.
#   run.sh QORXFER [MIB] [ROUNDS] [PAIRS]
# Our Ymodem sender ends its batch with an empty block 0 as sb does, so that
# rb ends by itself and its CPU is counted.
# ROUNDS (1 unless told): each pair runs that many times, the rounds taking
# turns so that a spell of load elsewhere falls on every pair alike; each
# run is shown as it ends, then the median of every column per pair (of
# the rounds that went well).
# PAIRS: only the pairs whose name holds this text ("sb ->", "qorxfer").
set -euo pipefail
qorxfer=$(realpath "${1:?usage: run.sh QORXFER [MIB] [ROUNDS] [PAIRS]}")
mib=${2:-16}
rounds=${3:-1}
only=${4:-}
for tool in socat sx rx sb rb timeout; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
head -c $((mib << 20)) /dev/urandom >"$work/src/bench.bin"
# cpu.sh OUT COMMAND...: runs the command, then writes its CPU seconds (user
# and system) and the time it ended to OUT.  hold.sh: the same, then keeps
# its end of the line open until the line closes, for the receiver (a
# pseudo-terminal may lose the last acknowledgement of a side that has gone),
# but for ten seconds at most: a sender that waits on for an answer lost so
# (sb after rb over a pseudo-terminal) is then told that the line has gone.
cat >"$work/cpu.sh" <<'INNER'
#!/usr/bin/env bash
out=$1; shift
TIMEFORMAT="%U %S"
{ time "$@" 2>/dev/null ; } 2>"$out"
date +%s.%N >>"$out"
INNER
cat >"$work/hold.sh" <<'INNER'
#!/usr/bin/env bash
"$(dirname "$0")/cpu.sh" "$@"
timeout 10 cat >/dev/null 2>&1
INNER
chmod +x "$work/cpu.sh" "$work/hold.sh"

# run ROUND NAME LINK LEFT RIGHT RECEIVED: one transfer in dst; RECEIVED is
# the name the receiver writes.  Xmodem pads the last block, so the first
# MIB mebibytes are compared.  Appends "name|link|MiB/s|left CPU|right
# CPU|verdict" to the results.
run() {
  local round=$1 name=$2 kind=$3 left=$4 right=$5 received=$6 options=""
  [ "$kind" = pty ] && options=",pty,raw,echo=0"
  rm -f "$work/dst/"* "$work/left.log" "$work/right.log"
  local start end status=0 verdict=ok
  start=$(date +%s.%N)
  # The programs' own statuses are not what is measured (rb may fail at its
  # exit after a whole transfer); the received file is.
  (cd "$work/dst" && timeout 120 socat -t 2 SYSTEM:"$work/cpu.sh $work/left.log $left"$options \
      SYSTEM:"$work/hold.sh $work/right.log $right"$options >/dev/null 2>&1) || status=$?
  end=$(date +%s.%N)
  cmp -s -n $((mib << 20)) "$work/src/bench.bin" "$work/dst/$received" || verdict=FAILED
  if [ "$status" = 124 ]; then verdict="did not end"; fi
  touch "$work/left.log" "$work/right.log"
  # A side that never ended counts until socat ended.
  awk -v n="$name" -v k="$kind" -v a="$start" -v b="$end" -v m="$mib" -v v="$verdict" '
    FNR == 1 { cpu[FILENAME ~ /left/] = $1 + $2 }
    FNR == 2 { ends[FILENAME ~ /left/] = $1 }
    END {
      last = (1 in ends && 0 in ends) ? (ends[1] > ends[0] ? ends[1] : ends[0]) : b
      printf "%s|%s|%.2f|%.2f|%.2f|%s\n", n, k, m / (last - a), cpu[1], cpu[0], v
    }' "$work/left.log" "$work/right.log" | tee -a "$work/results" | show "$round"
}

# show ROUND: prints result lines as a table row.
show() {
  awk -F'|' -v r="$1" '{ printf "%-6s %-16s %-7s %8.2f MiB/s %6.2f + %5.2f s CPU  %s\n",
    r, $1, $2, $3, $4, $5, $6 }'
}

# median: the middle of the numbers on standard input (the lower of the
# two middle ones for an even count).
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

pairs() {
  for kind in pty socket; do
    echo "qorxfer 1K -> rx|$kind|$qorxfer xmodem-1k send ../src/bench.bin|rx -q -c got.bin|got.bin"
    echo "sx -k -> qorxfer|$kind|sx -q -k ../src/bench.bin|$qorxfer -n got.bin xmodem-1k receive .|got.bin"
    echo "sx -k -> rx|$kind|sx -q -k ../src/bench.bin|rx -q -c got.bin|got.bin"
    echo "qorxfer Y -> rb|$kind|$qorxfer ymodem-batch send ../src/bench.bin|rb -q|bench.bin"
    echo "sb -> qorxfer Y|$kind|sb -q ../src/bench.bin|$qorxfer ymodem-batch receive .|bench.bin"
    echo "sb -> rb|$kind|sb -q ../src/bench.bin|rb -q|bench.bin"
  done | while IFS='|' read -r name kind left right received; do
    case "$name" in *"$only"*) echo "$name|$kind|$left|$right|$received" ;; esac
  done
}

: >"$work/results"
printf "%-6s %-16s %-7s %14s %20s\n" round pair link throughput "cpu (left + right)"
for ((round = 1; round <= rounds; round++)); do
  while IFS='|' read -r name kind left right received; do
    run "$round" "$name" "$kind" "$left" "$right" "$received" </dev/null
  done < <(pairs)
done
if [ "$rounds" -gt 1 ]; then
  echo "medians of $rounds rounds (each column on its own):"
  while IFS='|' read -r name kind _ _ _; do
    rows=$(awk -F'|' -v n="$name" -v k="$kind" '$1 == n && $2 == k' "$work/results")
    good=$(grep -c '|ok$' <<<"$rows" || true)
    verdict=ok
    # The medians are those of the rounds that went well, when any did.
    if [ "$good" -ne "$rounds" ]; then
      verdict="ok in $good of $rounds"
      [ "$good" -eq 0 ] || rows=$(grep '|ok$' <<<"$rows")
    fi
    echo "$name|$kind|$(cut -d'|' -f3 <<<"$rows" | median)|$(cut -d'|' -f4 <<<"$rows" | median)|$(
      cut -d'|' -f5 <<<"$rows" | median)|$verdict" | show median
  done < <(pairs)
fi
