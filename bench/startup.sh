#!/usr/bin/env bash
# Whole-process start-up time and peak memory of docknodes against the plain-Qt
# baseline, on a private Xvfb with icewm.
#
#   bench/startup.sh [--build-dir DIR] [--rounds N] [--warmup N] [--cpus LIST] [--paint]
#                    [--compare PROGRAM]
#
# Each round runs every program once through mapwait (interleaved, so drift
# of the machine hits all alike; each round starts with the next program);
# the warm-up rounds fill the font and shared-library caches and are not
# counted. Prints per program the median with min-max of the time from exec
# until Form1 and Form2 are both viewable, and of the peak RSS, then the
# ratios docknodes / baseline.
#
# --cpus LIST pins the programs (not the X server or the window manager) to
# those CPUs with taskset, e.g. --cpus 0 for a one-core start-up.
# --paint also reports the time from exec to each window's first painted
# frame (mapwait preloads paintstamp.so into both programs alike).
# --compare PROGRAM adds a third program to every round, reported as
# "compared" (another build of docknodes, say the one before a change), and
# prints for it and for docknodes the median of the per-round ratios to the
# baseline, which drift of the machine moves less than a ratio of medians.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
rounds=${ROUNDS:-9}
warmup=${WARMUP:-1}
cpus=
paint=0
compare=
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --paint) paint=1; shift ;;
    --compare) compare=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--rounds N] [--warmup N] [--cpus LIST] [--paint] [--compare PROGRAM]" >&2; exit 1 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
mapwait=$build_dir/mapwait
[[ -x "$mapwait" ]] || { echo "startup: $mapwait missing; build the mapwait target" >&2; exit 1; }
[[ -x "$build_dir/docknodes_baseline" ]] ||
  { echo "startup: $build_dir/docknodes_baseline missing; build the docknodes_baseline target" >&2; exit 1; }

paint_args=()
if ((paint)); then
  [[ -f "$build_dir/paintstamp.so" ]] ||
    { echo "startup: $build_dir/paintstamp.so missing; build the paintstamp target" >&2; exit 1; }
  paint_args=(--paint "$build_dir/paintstamp.so")
fi
pin=()
[[ -n "$cpus" ]] && pin=(taskset -c "$cpus")

programs=(docknodes docknodes_baseline)
if [[ ! -x "$build_dir/docknodes" ]]; then
  echo "note: $build_dir/docknodes does not exist yet: measuring the baseline only, no ratios"
  programs=(docknodes_baseline)
fi
declare -A path=([docknodes]=$build_dir/docknodes [docknodes_baseline]=$build_dir/docknodes_baseline)
if [[ -n "$compare" ]]; then
  [[ -x "$compare" ]] || { echo "startup: $compare is not a program" >&2; exit 1; }
  programs+=(compared)
  path[compared]=$compare
fi

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
bench_start_xsession
echo "display $DISPLAY with icewm; $warmup warm-up + $rounds counted rounds${cpus:+; programs on CPUs $cpus}"

declare -A ms rss paint1 paint2
for ((round = 1; round <= warmup + rounds; round++)); do
  # Each round starts with the next program: the one run right after
  # another shares the machine with that one's ending (the X server and
  # the window manager letting its windows go), so no program may always
  # follow the same one.
  order=()
  for ((i = 0; i < ${#programs[@]}; i++)); do
    order+=("${programs[(round + i) % ${#programs[@]}]}")
  done
  for program in "${order[@]}"; do
    out=$("$mapwait" --names Form1,Form2 --timeout 30 "${paint_args[@]}" -- "${pin[@]}" "${path[$program]}") ||
      { echo "startup: $program failed in round $round" >&2; exit 1; }
    ((round <= warmup)) && continue
    # out is "startup_ms=<x> peak_rss_kb=<y>[ paint_ms=<Form1>,<Form2>]".
    read -r m k <<<"$(sed -E 's/startup_ms=([0-9.]+) peak_rss_kb=([0-9]+).*/\1 \2/' <<<"$out")"
    ms[$program]+="$m "
    rss[$program]+="$k "
    if ((paint)); then
      [[ "$out" =~ paint_ms=([0-9.]+),([0-9.]+) ]] ||
        { echo "startup: $program painted no first frame in round $round ($out)" >&2; exit 1; }
      paint1[$program]+="${BASH_REMATCH[1]} "
      paint2[$program]+="${BASH_REMATCH[2]} "
    fi
  done
done

declare -A med_ms med_rss
printf '%-20s %24s %30s\n' program "startup ms (min-max)" "peak RSS kB (min-max)"
for program in "${programs[@]}"; do
  # shellcheck disable=SC2086
  read -r m lo hi <<<"$(bench_stats ${ms[$program]})"
  # shellcheck disable=SC2086
  read -r r rlo rhi <<<"$(bench_stats ${rss[$program]})"
  med_ms[$program]=$m
  med_rss[$program]=$r
  printf '%-20s %10s (%5s-%5s) %12.0f (%.0f-%.0f)\n' "$program" "$m" "$lo" "$hi" "$r" "$rlo" "$rhi"
done
if ((paint)); then
  printf '%-20s %24s %24s\n' "first frame" "Form1 ms (min-max)" "Form2 ms (min-max)"
  for program in "${programs[@]}"; do
    # shellcheck disable=SC2086
    read -r a alo ahi <<<"$(bench_stats ${paint1[$program]})"
    # shellcheck disable=SC2086
    read -r b blo bhi <<<"$(bench_stats ${paint2[$program]})"
    printf '%-20s %10s (%5s-%5s) %10s (%5s-%5s)\n' "$program" "$a" "$alo" "$ahi" "$b" "$blo" "$bhi"
  done
fi

if [[ -n "${med_ms[docknodes]:-}" ]]; then
  awk -v a="${med_ms[docknodes]}" -v b="${med_ms[docknodes_baseline]}" \
      -v c="${med_rss[docknodes]}" -v d="${med_rss[docknodes_baseline]}" \
      'BEGIN { printf "ratio docknodes/baseline: startup %.2f, peak RSS %.3f (%+.0f kB)\n", a / b, c / d, c - d }'
fi
if [[ -n "$compare" ]]; then
  # Per-round ratios: the n-th run of a program against the baseline's n-th.
  for program in "${programs[@]}"; do
    [[ $program == docknodes_baseline ]] && continue
    # shellcheck disable=SC2086
    paste <(printf '%s\n' ${ms[$program]}) <(printf '%s\n' ${ms[docknodes_baseline]}) |
      awk '{ print $1 / $2 }' | sort -g |
      awk -v p="$program" '{ v[NR] = $1 } END { printf "%-10s per-round ratio to the baseline: median %.3f, quartiles %.3f-%.3f\n", p, v[int((NR + 1) / 2)], v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
  done
fi
