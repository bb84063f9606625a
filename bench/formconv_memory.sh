#!/usr/bin/env bash
# Peak memory of the form converter: both directions over 1, 10 and 50 MB
# inputs of two kinds, measured as the maximum resident set size that
# /usr/bin/time -v reports.
#
#   bench/formconv_memory.sh [--build-dir DIR] [--runs N] [--sizes "1 10 50"]
#
# Kinds:
#   forms  realistic forms: many controls with positions, captions, fonts,
#          sets, string lists, collections and binary data
#   dense  one long list of the smallest values: `(1 1 1 ...)` as text for
#          to-binary, one-byte False values as a stream for to-text
# The to-binary inputs are text of the given size, the to-text inputs binary
# streams of the given size. The runs are interleaved (every case once, then
# again), and each case reports the median peak with the lowest and highest
# of its runs, and the median wall time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
runs=5
sizes="1 10 50"
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--runs N] [--sizes \"1 10 50\"]" >&2; exit 2 ;;
  esac
done
formconv=$(cd "$build_dir" && pwd)/formconv
[[ -x "$formconv" ]] || { echo "formconv_memory: $formconv missing; build the formconv target" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "formconv_memory: /usr/bin/time missing (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/formconv-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_input KIND FORMAT MEGABYTES FILE: an input of about that size.
make_input() {
  python3 - "$1" "$2" "$3" "$4" <<'EOF'
import struct, sys

kind, fmt, megabytes, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
target = megabytes * 1000 * 1000

def control(i):
    return (f"  object Button{i}: TButton\n"
            f"    Left = {8 + i % 600}\n    Top = {16 + i % 400}\n    Width = 75\n    Height = 25\n"
            f"    Caption = 'Button number {i}'\n    Font.Name = 'Tahoma'\n"
            f"    Font.Style = [fsBold, fsItalic]\n    Anchors = [akLeft, akTop, akRight]\n"
            f"    Lines.Strings = (\n      'first line of {i}'\n      'second line'#9'with a tab')\n"
            f"    Columns = <\n      item\n        Width = {i % 300}\n        Caption = 'Col'\n      end\n"
            f"      [3] item\n        Width = 40\n      end>\n"
            f"    Glyph.Data = {{\n      0A1B2C3D4E5F60718293A4B5C6D7E8F9}}\n"
            f"    Scale = 1.25\n    Tag = {i * 7919}\n    OnClick = Button{i}Click\n  end\n")

if kind == "forms":
    head, tail = "object Form1: TForm1\n  Caption = 'Memory'\n", "end\n"
    one = len(control(0).encode())
    with open(path, "w") as out:
        out.write(head)
        size, i = len(head), 0
        # Text for to-binary; for to-text about as much text as makes the
        # stream of the given size (the stream is about 0.6 of the text).
        limit = target if fmt == "text" else int(target / 0.6)
        while size + one < limit:
            piece = control(i)
            out.write(piece)
            size += len(piece)
            i += 1
        out.write(tail)
elif fmt == "text":
    with open(path, "w") as out:
        out.write("object List: TList\n  Values = (")
        chunk = "1 " * 50000 + "\n"
        for _ in range(target // len(chunk)):
            out.write(chunk)
        out.write("1)\nend\n")
else:
    with open(path, "wb") as out:
        out.write(b"TPF0" + bytes([5]) + b"TList" + bytes([4]) + b"List" + bytes([6]) + b"Values" + bytes([1]))
        chunk = bytes([8]) * 1000000
        for _ in range(target // len(chunk)):
            out.write(chunk)
        out.write(bytes([0, 0, 0]))
EOF
}

cases=()
for size in $sizes; do
  for kind in forms dense; do
    make_input "$kind" text "$size" "$work/$kind-$size.form"
    if [[ $kind == forms ]]; then
      make_input "$kind" stream "$size" "$work/$kind-$size.src.form"
      "$formconv" to-binary "$work/$kind-$size.src.form" "$work/$kind-$size.bin"
      rm "$work/$kind-$size.src.form"
    else
      make_input "$kind" stream "$size" "$work/$kind-$size.bin"
    fi
    cases+=("to-binary $kind $size" "to-text $kind $size")
  done
done

# One run: prints "peak_kb seconds".
measure() {
  local mode=$1 kind=$2 size=$3 input output
  if [[ $mode == to-binary ]]; then input=$work/$kind-$size.form; output=$work/out.bin
  else input=$work/$kind-$size.bin; output=$work/out.form; fi
  /usr/bin/time -v -o "$work/time.txt" "$formconv" "$mode" "$input" "$output"
  awk -F': ' '/Maximum resident set size/ {kb=$2}
              /Elapsed \(wall clock\)/ {n=split($2, t, ":"); s=0; for (i=1;i<=n;i++) s=s*60+t[i]}
              END {print kb, s}' "$work/time.txt"
  rm -f "$output"
}

declare -A peaks times
for ((run = 0; run < runs; run++)); do
  for c in "${cases[@]}"; do
    read -r mode kind size <<<"$c"
    read -r kb seconds < <(measure "$mode" "$kind" "$size")
    peaks[$c]+="$kb "
    times[$c]+="$seconds "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
lowest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
highest() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }

echo "formconv peak RSS, $runs interleaved runs each (median, lowest-highest)"
printf '%-10s %-6s %8s %10s %14s %20s %9s\n' direction kind input "input MB" "peak MB" "range MB" "seconds"
for c in "${cases[@]}"; do
  read -r mode kind size <<<"$c"
  if [[ $mode == to-binary ]]; then input=$work/$kind-$size.form; else input=$work/$kind-$size.bin; fi
  bytes=$(stat -c %s "$input")
  med=$(median <<<"${peaks[$c]}")
  lo=$(lowest <<<"${peaks[$c]}")
  hi=$(highest <<<"${peaks[$c]}")
  secs=$(median <<<"${times[$c]}")
  awk -v m="$mode" -v k="$kind" -v s="$size" -v b="$bytes" -v med="$med" -v lo="$lo" -v hi="$hi" -v t="$secs" \
    'BEGIN {printf "%-10s %-6s %6s MB %10.1f %14.1f %9.1f-%-10.1f %9.2f\n", m, k, s, b/1e6, med/1024, lo/1024, hi/1024, t}'
done
