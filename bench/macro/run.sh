#!/usr/bin/env bash
# The macro engine against expect, one run: a file of MIB MiB (default 64)
# of host output, Japanese (Shift-JIS) and ASCII lines with TABs,
#  - through a terminal window's receive path with no macro, with a macro
#    waiting on 16 patterns the file never holds, and through a window
#    without a macro engine (macro_bench); target: the waiting macro at
#    least 90% of the path with no macro;
#  - `expect` reading the same file from a pty (a spawned cat) while waiting
#    for the same 16 texts as exact patterns, with a time-out; target: the
#    waiting macro faster;
#  - a counting macro's instructions per second, untraced and traced by the
#    debugger (its window hidden and shown).
# Medians of ROUNDS rounds (default 3).  Rates are MiB/s of wall time with
# MiB per CPU second of the working thread or process in brackets.
#   run.sh BUILD [MIB [ROUNDS]]      (BUILD: a build folder, e.g. build/relwithdebinfo)
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD [MIB [ROUNDS]]}")
mib=${2:-64}
rounds=${3:-3}
bench="$build/bench/macro_bench"
[ -x "$bench" ] || { echo "macro_bench not built in $build"; exit 1; }
for tool in expect iconv awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/host.txt"
# (awk counts the UTF-8 bytes, more than Shift-JIS has: head cuts the rest)
LC_ALL=C awk -v bytes=$((mib * 1024 * 1024 * 3 / 2)) 'BEGIN {
  split("受信した行の表示テスト|漢字とカタカナ|ｶﾀｶﾅ混じり|日本語のテキスト", jp, "|")
  for (i = 0; total < bytes; i++) {
    if (i % 3 == 0) line = sprintf("%07d\t%s\tascii text %d\r\n", i, jp[i % 4 + 1], i)
    else if (i % 3 == 1) line = sprintf("line %d of the host output, plain ASCII\r\n", i)
    else line = sprintf("\t%s %d\tend\r\n", jp[i % 4 + 1], i)
    printf "%s", line
    total += length(line)
  }
}' | iconv -f UTF-8 -t CP932 >"$file.all"
head -c $((mib * 1024 * 1024)) "$file.all" >"$file"
rm "$file.all"
mapfile -t patterns < <("$bench" --patterns)
for p in "${patterns[@]}"; do
  if LC_ALL=C grep -q -F -e "$p" "$file"; then echo "pattern \"$p\" occurs in the file"; exit 1; fi
done

# expect: bytes as Latin-1 (LC_ALL=C), exact patterns, the buffer as large
# as the file's longest line run needs; each round's seconds and CPU.
script="$work/wait.exp"
{
  echo 'log_user 0'
  echo 'set timeout 600'
  echo 'match_max 4096'
  echo "spawn -noecho cat {$file}"
  echo 'expect {'
  for p in "${patterns[@]}"; do echo "  -ex {$p} { puts hit; exit 1 }"; done
  echo '  timeout { puts timeout; exit 2 }'
  echo '  eof { puts eof }'
  echo '}'
} >"$script"
expect_wall=()
expect_cpu=()
for ((r = 0; r < rounds; r++)); do
  LC_ALL=C /usr/bin/time -f '%e %U %S' -o "$work/time" expect -f "$script" >"$work/expect.out"
  [ "$(cat "$work/expect.out")" = eof ] || { echo "expect did not read to the end: $(cat "$work/expect.out")"; exit 1; }
  read -r e u s <"$work/time"
  expect_wall+=("$e")
  expect_cpu+=("$(echo "$u + $s" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ew=$(median "${expect_wall[@]}")
ec=$(median "${expect_cpu[@]}")

"$bench" "$file" "$rounds" >"$work/out"
value() { awk -v k="$1" -v f="$2" '$1 == k { print $f }' "$work/out"; }
size=$(stat -c %s "$file")
fmib=$(echo "$size / 1048576" | bc -l)
printf 'file: %.1f MiB, %d rounds, medians; MiB/s of wall time (MiB per CPU second of the window thread or expect)\n' "$fmib" "$rounds"
printf 'receive path, no macro:            %7.1f (%7.1f)\n' "$(value none 2)" "$(value none 3)"
printf 'receive path, macro on 16 patterns: %6.1f (%7.1f)  share %.3f of no macro by CPU, %.3f by wall (target >= 0.90)\n' \
  "$(value waiting 2)" "$(value waiting 3)" "$(value share 2)" "$(value share 3)"
printf 'window without a macro engine:      %6.1f (%7.1f)  the waiting macro %.3f of it by CPU\n' \
  "$(value untapped 2)" "$(value untapped 3)" "$(value share_of_untapped 2)"
printf 'expect -ex on the same 16 texts:    %6.1f (%7.1f)  the waiting macro %.2fx expect by wall, %.2fx by CPU (target > 1)\n' \
  "$(echo "$fmib / $ew" | bc -l)" "$(echo "$fmib / $ec" | bc -l)" \
  "$(echo "$(value waiting 2) / ($fmib / $ew)" | bc -l)" "$(echo "$(value waiting 3) / ($fmib / $ec)" | bc -l)"
printf 'a pattern written afterwards: %s\n' "$(value match_check 2)"
printf 'instructions/s (per CPU second, wall): untraced %s %s, traced hidden %s %s, traced shown %s %s\n' \
  "$(value instructions_untraced 3)" "$(value instructions_untraced 4)" \
  "$(value instructions_traced_hidden 3)" "$(value instructions_traced_hidden 4)" \
  "$(value instructions_traced_shown 3)" "$(value instructions_traced_shown 4)"
