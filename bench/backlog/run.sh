#!/usr/bin/env bash
# The backlog against reference tools, one run: a file of LINES lines
# (default 1,000,000) of Japanese and ASCII text with TABs, in Shift-JIS.
#  - resident memory of the ring filled with it against its block's size
#    (target: at most 1.1x);
#  - the file loaded into the ring by a hurried loader (no pauses) against
#    `expand -t 8` on it (target: no slower): wall seconds and CPU seconds
#    (the loader thread's; expand's user and system), the medians of ROUNDS
#    runs of each in turns (5 unless set);
#  - a search that finds nothing against `LC_ALL=C grep -c -F -i` (target:
#    at most 3x).
#  - line, page, thumb, top and bottom scrolls of a shown backlog pane
#    (offscreen) over the ring filled with the file, and over one filled
#    with its last 4,040 lines (the default ring's size): CPU time of the
#    painting thread per scroll, median of rounds (target: the big ring's
#    within 20% of the small one's; a page no slower than a full paint of
#    the screen pane).
# Received text with the pane fed is measured by bench/receive.
#   [ROUNDS=N] run.sh BUILD [LINES]   (BUILD: a build folder, e.g. build/relwithdebinfo)
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD [LINES]}")
lines=${2:-1000000}
bench="$build/bench/backlog_bench"
[ -x "$bench" ] || { echo "backlog_bench not built in $build"; exit 1; }
for tool in iconv expand grep; do
  command -v "$tool" >/dev/null || { echo "*** $tool is not installed: benchmark skipped ***"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/QOR.BG"
awk -v n="$lines" 'BEGIN {
  split("受信した行の表示テスト|漢字とカタカナ|ｶﾀｶﾅ混じり|日本語のテキスト", jp, "|")
  for (i = 0; i < n; i++) {
    if (i % 3 == 0) printf "%07d\t%s\tascii text %d\r\n", i, jp[i % 4 + 1], i
    else if (i % 3 == 1) printf "line %d of the host output, plain ASCII\r\n", i
    else printf "\t%s %d\tend\r\n", jp[i % 4 + 1], i
  }
}' | iconv -f UTF-8 -t CP932 >"$file"
units=$(( (lines + 1 + 201) / 202 ))
needle="not-in-the-file"
rounds=${ROUNDS:-5}
# Wall seconds, then CPU seconds (user and system) of a command.
timed() {
  local start end TIMEFORMAT='%U %S' cpu
  start=$(date +%s.%N)
  cpu=$( { time "$@" >/dev/null; } 2>&1 )
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(echo "$cpu" | awk '{ print $1 + $2 }')"
}
for ((round = 0; round < rounds; round++)); do
  timed expand -t 8 "$file" >>"$work/expand"
  "$bench" "$file" "$units" "$needle" >>"$work/out"
done
grep_s=$( { LC_ALL=C; start=$(date +%s.%N); grep -c -F -i "$needle" "$file" >/dev/null || true; end=$(date +%s.%N); echo "$end - $start" | bc -l; } )
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/out" | median; }
expand_s=$(awk '{ print $1 }' "$work/expand" | median)
expand_cpu=$(awk '{ print $2 }' "$work/expand" | median)
printf 'file: %d lines, %d bytes\n' "$(value lines)" "$(stat -c %s "$file")"
printf 'memory: resident growth %d bytes, block %d bytes: %.3fx (target <= 1.1x)\n' \
  "$(value resident_growth_bytes)" "$(value block_bytes)" \
  "$(echo "$(value resident_growth_bytes) / $(value block_bytes)" | bc -l)"
printf 'load: ring %.3f s, expand -t 8 %.3f s: %.2fx (target <= 1x)\n' \
  "$(value load_seconds)" "$expand_s" "$(echo "$(value load_seconds) / $expand_s" | bc -l)"
printf '  CPU: loader thread %.3f s, expand -t 8 %.3f s: %.2fx (medians of %d rounds)\n' \
  "$(value load_cpu_seconds)" "$expand_cpu" "$(echo "$(value load_cpu_seconds) / $expand_cpu" | bc -l)" "$rounds"
printf 'search finding nothing: ring %.3f s, grep -c -F -i %.3f s: %.2fx (target <= 3x)\n' \
  "$(value search_seconds)" "$grep_s" "$(echo "$(value search_seconds) / $grep_s" | bc -l)"
small="$work/small/QOR.BG"
mkdir "$work/small"
# The file's last lines: their numbers are as long as those in the middle
# of the big file, where its pane stands.
tail -n 4040 "$file" >"$small"
# The windows' toolkit wants a private runtime folder.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$bench" --pane "$file" "$units" >"$work/pane_big"
"$bench" --pane "$small" $(( (4040 + 1 + 201) / 202 )) >"$work/pane_small"
big() { awk -v k="$1" '$1 == k { print $2 }' "$work/pane_big"; }
little() { awk -v k="$1" '$1 == k { print $2 }' "$work/pane_small"; }
printf 'pane scrolls (CPU microseconds each; pane %d rows, screen %d rows):\n' \
  "$(big pane_rows)" "$(big screen_rows)"
for kind in line page thumb top bottom; do
  printf '  %-6s %d lines %8.1f, %d lines %8.1f: %.2fx (target <= 1.2x)\n' "$kind" \
    "$(big pane_lines)" "$(big "${kind}_us")" "$(little pane_lines)" "$(little "${kind}_us")" \
    "$(echo "$(big "${kind}_us") / $(little "${kind}_us")" | bc -l)"
done
# Each ring's page against the screen pane's full paint of the same run
# (on the small ring a page moves the scroll bar's thumb).
for ring in big little; do
  printf '  page on %d lines against a full screen-pane paint (%.1f): %.2fx (target <= 1x)\n' \
    "$($ring pane_lines)" "$($ring screen_paint_us)" \
    "$(echo "$($ring page_us) / $($ring screen_paint_us)" | bc -l)"
  printf '    of which the pane'"'"'s paint %.1f (%.2fx the screen pane'"'"'s), the scroll bar'"'"'s update %.1f\n' \
    "$($ring pane_paint_us)" "$(echo "$($ring pane_paint_us) / $($ring screen_paint_us)" | bc -l)" \
    "$($ring bar_us)"
done
echo "received text with the pane fed: see bench/receive"
