#!/usr/bin/env bash
# The cost of a Dock+Float cycle against the length of the log, in docknodes
# and in the plain-Qt baseline: CPU time per cycle (offscreen, runs
# interleaved, median with lowest–highest), resident memory per log line, and
# with --callgrind the instructions per cycle (callgrind counts only the timed
# cycles, so the figure is repeatable).
#
#   bench/loglength.sh [--build-dir DIR] [--lengths "1000 10000 100000 1000000"]
#                      [--cycles N] [--runs N] [--callgrind] [--callgrind-cycles N]
#
# Each run starts a fresh process with --cycles N --log-lines L: the log is
# filled to L lines in one run of appends, four cycles settle it (the first
# width change after the fill may lay out what it added), then N cycles are
# timed. The flat-line goal: every length within 1.15x of the shortest.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
lengths="1000 10000 100000 1000000"
cycles=40
runs=5
callgrind=0
callgrind_cycles=10
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --lengths) lengths=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --callgrind-cycles) callgrind_cycles=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--lengths LIST] [--cycles N] [--runs N] [--callgrind] [--callgrind-cycles N]" >&2
       exit 1 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
for program in docknodes_cycles docknodes_baseline; do
  [[ -x "$build_dir/$program" ]] || { echo "loglength: $build_dir/$program missing" >&2; exit 1; }
done

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
export QT_QPA_PLATFORM=offscreen

field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p"; }

declare -A cpu bytes
echo "offscreen; $runs interleaved runs of $cycles cycles at each length"
for ((run = 1; run <= runs; run++)); do
  for length in $lengths; do
    for program in docknodes_cycles docknodes_baseline; do
      out=$("$build_dir/$program" --cycles "$cycles" --log-lines "$length" 2>/dev/null || true)
      c=$(field cycle_cpu_us <<<"$out")
      b=$(field bytes_per_line <<<"$out")
      [[ -n $c ]] || { echo "loglength: $program printed no figure at $length lines" >&2; continue; }
      cpu[$program,$length]+="$c "
      bytes[$program,$length]+="$b "
    done
  done
done

printf '%-9s %-20s %-26s %-14s %s\n' lines program "cpu_us/cycle med (min-max)" "vs shortest" "bytes/line med"
for program in docknodes_cycles docknodes_baseline; do
  first=""
  for length in $lengths; do
    # shellcheck disable=SC2086
    read -r med lo hi < <(bench_stats ${cpu[$program,$length]})
    # shellcheck disable=SC2086
    read -r bmed _ _ < <(bench_stats ${bytes[$program,$length]})
    [[ -n $first ]] || first=$med
    printf '%-9s %-20s %-26s %-14s %s\n' "$length" "$program" "$med ($lo-$hi)" \
      "$(awk -v a="$med" -v b="$first" 'BEGIN { printf "%.2f", a / b }')" "$bmed"
  done
done
for length in $lengths; do
  # shellcheck disable=SC2086
  read -r p _ _ < <(bench_stats ${cpu[docknodes_cycles,$length]})
  # shellcheck disable=SC2086
  read -r q _ _ < <(bench_stats ${cpu[docknodes_baseline,$length]})
  printf 'ratio program/baseline at %s lines: %s\n' "$length" "$(awk -v a="$p" -v b="$q" 'BEGIN { printf "%.2f", a / b }')"
done

if ((callgrind)); then
  command -v valgrind >/dev/null || { echo "loglength: valgrind missing" >&2; exit 1; }
  echo "callgrind: instructions per cycle over $callgrind_cycles cycles"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for length in $lengths; do
    for program in docknodes_cycles docknodes_baseline; do
      valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/out" \
        "$build_dir/$program" --cycles "$callgrind_cycles" --log-lines "$length" >/dev/null 2>&1 || true
      ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$tmp/out" 2>/dev/null || true)
      [[ -n $ir ]] || ir=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$tmp/out")
      printf 'callgrind %-9s %-20s %s instructions/cycle\n' "$length" "$program" \
        "$(awk -v a="$ir" -v n="$callgrind_cycles" 'BEGIN { printf "%.2fM", a / n / 1e6 }')"
    done
  done
fi
