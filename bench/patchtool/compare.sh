#!/usr/bin/env bash
# Compares zrp with bsdiff and xdelta3 on real pairs of files: two versions
# of a source file, of a binary, and of a large log.  For each pair and tool
# it prints the difference size, the time to create and to apply it, and the
# peak memory of each (from /usr/bin/time -v).
#
#   bench/patchtool/compare.sh [build-dir]     (default: build-zrp)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-zrp}" && pwd)
zrp=$build/bin/zrp
[[ -x $zrp ]] || { echo "zrp not built: $zrp" >&2; exit 1; }
for tool in bsdiff bspatch xdelta3 /usr/bin/time python3 g++; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/zrp-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

# ---- the pairs -------------------------------------------------------------
pairs=()

# A source file and its next version: a large real C++ source (the standard
# library headers of this machine, concatenated), edited the way versions
# differ: a renamed identifier, lines inserted, changed and removed.
mkdir -p "$work/src"
cat /usr/include/c++/*/bits/*.h | head -c 4000000 >"$work/src/v1.txt"
python3 - "$work/src/v1.txt" "$work/src/v2.txt" <<'PY'
import random, sys
random.seed(7)
lines = open(sys.argv[1], 'rb').read().split(b'\n')
out = []
for line in lines:
    r = random.random()
    if r < 0.004:
        continue                                   # removed
    if r < 0.008:
        out.append(b'  // reviewed: ' + line[:30])  # added
    if r < 0.012:
        line = line.replace(b' ', b'  ', 1)        # changed
    out.append(line.replace(b'__x', b'__first'))  # renamed
open(sys.argv[2], 'wb').write(b'\n'.join(out))
PY
pairs+=("source:src/v1.txt:src/v2.txt")

# A binary and its next version: the patch tool's own sources compiled into
# one relocatable object, then again after a small change to one file.
mkdir -p "$work/bin/a" "$work/bin/b"
for v in a b; do
  for f in "$root"/patchtool/*.cpp; do
    cp "$f" "$work/bin/$v/"
  done
  cp "$root"/patchtool/*.h "$work/bin/$v/"
done
# The next version: a new option and two more usage lines in the middle of
# the code, so that what follows them moves.
python3 - "$work/bin/b/zrp_tool.cpp" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
s = s.replace('  console.err("Option:\\n");\n',
              '  console.err("Option:\\n");\n  console.err("B\\tno wide search\\n");\n'
              '  console.err("M n\\tthreshold\\n");\n', 1)
s = s.replace("      case 'V':\n", "      case 'Q':\n        params.window = 1;\n        break;\n      case 'V':\n", 1)
open(p, 'w').write(s)
PY
cmp -s "$work/bin/a/zrp_tool.cpp" "$work/bin/b/zrp_tool.cpp" && { echo "binary pair: no change made" >&2; exit 1; }
for v in a b; do
  (cd "$work/bin/$v" && g++ -std=c++20 -O2 -g -I"$root/platform/include" -c ./*.cpp &&
     ld -r -o "../$v.o" ./*.o)
done
pairs+=("binary:bin/a.o:bin/b.o")

# A large log and the same log a day later: the oldest 5% dropped, new lines
# appended.
mkdir -p "$work/log"
python3 - "$work/log/v1.log" "$work/log/v2.log" <<'PY'
import random, sys
random.seed(11)
words = ['connect', 'timeout', 'retry', 'transfer', 'done', 'port', 'carrier', 'lost', 'ok', 'error']
def lines(n, start):
    for i in range(start, start + n):
        yield ('2026-01-%02d %02d:%02d:%02d port%d %s %s bytes=%d\n' % (
            1 + i // 86400 % 28, i // 3600 % 24, i // 60 % 60, i % 60, random.randint(1, 9),
            random.choice(words), random.choice(words), random.randint(0, 99999))).encode()
v1 = b''.join(lines(300000, 0))
cut = v1.index(b'\n', len(v1) // 20) + 1
v2 = v1[cut:] + b''.join(lines(30000, 300000))
open(sys.argv[1], 'wb').write(v1)
open(sys.argv[2], 'wb').write(v2)
PY
pairs+=("log:log/v1.log:log/v2.log")

# A log that only grew.
head -c "$(($(stat -c %s "$work/log/v1.log") * 9 / 10))" "$work/log/v1.log" >"$work/log/old.log"
pairs+=("log, appended:log/old.log:log/v1.log")

# ---- the runs --------------------------------------------------------------
# Runs a command under /usr/bin/time -v; sets secs and kib.
measure() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  }
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

printf '%-14s %-8s %10s %12s %10s %10s %12s %12s\n' pair tool "size" diff create apply "create-mem" "apply-mem"
for pair in "${pairs[@]}"; do
  IFS=: read -r name old new <<<"$pair"
  old=$work/$old
  new=$work/$new
  size=$(stat -c %s "$new")
  for tool in zrp bsdiff xdelta3; do
    out=$work/out/$tool
    rm -rf "$out"
    mkdir -p "$out"
    case $tool in
      zrp)
        cp -p "$old" "$out/old.dat"
        cp -p "$new" "$out/new.dat"
        pushd "$out" >/dev/null && measure "$zrp" old.dat new.dat p.zrp && popd >/dev/null
        c_secs=$secs c_kib=$kib diff=$(stat -c %s "$out/p.zrp")
        mkdir "$out/apply"
        cp -p "$old" "$out/apply/old.dat"
        cp "$out/p.zrp" "$out/apply/"
        pushd "$out/apply" >/dev/null && measure "$zrp" p.zrp && popd >/dev/null
        result=$out/apply/new.dat
        ;;
      bsdiff)
        measure bsdiff "$old" "$new" "$out/p.bsdiff"
        c_secs=$secs c_kib=$kib diff=$(stat -c %s "$out/p.bsdiff")
        measure bspatch "$old" "$out/new.dat" "$out/p.bsdiff"
        result=$out/new.dat
        ;;
      xdelta3)
        measure xdelta3 -e -f -s "$old" "$new" "$out/p.vcdiff"
        c_secs=$secs c_kib=$kib diff=$(stat -c %s "$out/p.vcdiff")
        measure xdelta3 -d -f -s "$old" "$out/p.vcdiff" "$out/new.dat"
        result=$out/new.dat
        ;;
    esac
    cmp -s "$result" "$new" || { echo "$tool did not rebuild $name" >&2; exit 1; }
    printf '%-14s %-8s %10d %12d %9.2fs %9.2fs %9d KiB %9d KiB\n' \
      "$name" "$tool" "$size" "$diff" "$c_secs" "$secs" "$c_kib" "$kib"
  done
done
