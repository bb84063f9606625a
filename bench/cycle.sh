#!/usr/bin/env bash
# Mean time of one Dock+Float cycle in docknodes against the plain-Qt
# baseline, on a private Xvfb with icewm (XSESSION_WM=openbox or xfwm4 for another
# window manager).
#
#   bench/cycle.sh [--build-dir DIR] [--cycles N] [--runs N]
#
# Each program is started with --cycles N, which waits until both windows are
# on screen, runs N cycles through the buttons' code paths and prints
# cycle_us=<mean>. Runs are interleaved; the median run counts. docknodes
# itself reads no options, so its side is docknodes_cycles: the same units,
# forms and start-up steps under a measuring main (bench/cycles/). A program
# that prints no cycle_us is reported as such instead of failing the script.
# Each run also times the window system's floor: the baseline with
# --floor-cycles N only hides and shows its floating panel's window and waits
# for it (no re-parenting, layout or log), which is less than any real cycle
# can cost under the same X server and window manager.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
cycles=${CYCLES:-200}
runs=${RUNS:-3}
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--cycles N] [--runs N]" >&2; exit 1 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
[[ -x "$build_dir/docknodes_baseline" ]] ||
  { echo "cycle: $build_dir/docknodes_baseline missing; build the docknodes_baseline target" >&2; exit 1; }

programs=(docknodes_cycles docknodes_baseline)
if [[ ! -x "$build_dir/docknodes_cycles" ]]; then
  echo "note: $build_dir/docknodes_cycles does not exist yet: measuring the baseline only, no ratio"
  programs=(docknodes_baseline)
fi

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
bench_start_xsession
echo "display $DISPLAY with $(xsession_wm); $runs runs of $cycles cycles"

declare -A us
floor_us=""
for ((run = 1; run <= runs; run++)); do
  for program in "${programs[@]}"; do
    # A run that hangs must not hang the benchmark.
    out=$(timeout 300 "$build_dir/$program" --cycles "$cycles" 2>/dev/null || true)
    value=$(sed -nE 's/^cycle_us=([0-9.]+)$/\1/p' <<<"$out")
    [[ -n "$value" ]] && us[$program]+="$value "
  done
  out=$(timeout 300 "$build_dir/docknodes_baseline" --floor-cycles "$cycles" 2>/dev/null || true)
  value=$(sed -nE 's/^floor_cycle_us=([0-9.]+)$/\1/p' <<<"$out")
  [[ -n "$value" ]] && floor_us+="$value "
done

declare -A median
for program in "${programs[@]}"; do
  if [[ -z "${us[$program]:-}" ]]; then
    echo "$program: printed no cycle_us (no --cycles option yet?)"
    continue
  fi
  # shellcheck disable=SC2086
  read -r m lo hi <<<"$(bench_stats ${us[$program]})"
  median[$program]=$m
  printf '%-20s cycle %10s us (%s-%s)\n' "$program" "$m" "$lo" "$hi"
done

if [[ -n "$floor_us" ]]; then
  # shellcheck disable=SC2086
  read -r floor lo hi <<<"$(bench_stats $floor_us)"
  printf '%-20s cycle %10s us (%s-%s)\n' "window-system floor" "$floor" "$lo" "$hi"
fi

if [[ -n "${median[docknodes_cycles]:-}" && -n "${median[docknodes_baseline]:-}" ]]; then
  awk -v a="${median[docknodes_cycles]}" -v b="${median[docknodes_baseline]}" \
      'BEGIN { printf "ratio docknodes/baseline: cycle %.2f\n", a / b }'
fi
if [[ -n "${floor:-}" && -n "${median[docknodes_baseline]:-}" ]]; then
  awk -v f="$floor" -v b="${median[docknodes_baseline]}" \
      'BEGIN { printf "ratio floor/baseline: cycle %.2f\n", f / b }'
fi
