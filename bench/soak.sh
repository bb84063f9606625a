#!/usr/bin/env bash
# Soak: 10,000 Dock/Float cycles in one process, and whether resident memory
# grows by more than the log's own lines cost.
#
#   bench/soak.sh [--build-dir DIR] [--cycles N] [--limit-kb K] [--x11]
#
# Three fresh processes of docknodes_cycles: --soak N runs N cycles;
# --log-only N appends the same lines to the memo without moving the panel;
# --log-widths N does the same and gives the memo the two widths it has
# docked and floating before each group of lines, so the lines are laid out
# at both widths as in the soak. Each prints its resident memory before and
# after (after a warm-up, with freed memory handed back to the system first).
#
# Two differences are printed. Soak minus log-widths is what moving the panel
# keeps: windows, frames, re-parenting, the cycle's events. The script fails
# when it exceeds the limit (default 1024 kB). Soak minus log-only adds what
# laying the log's lines out at a second width costs; it is printed, not
# checked, as it grows with the log's length, not with what a cycle leaves.
# Offscreen by default (no window manager, fast); --x11 runs both on a private
# Xvfb with icewm like startup.sh and cycle.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
cycles=10000
limit_kb=1024
x11=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --limit-kb) limit_kb=$2; shift 2 ;;
    --x11) x11=1; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--cycles N] [--limit-kb K] [--x11]" >&2; exit 1 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
driver=$build_dir/docknodes_cycles
[[ -x "$driver" ]] || { echo "soak: $driver missing; build the docknodes_cycles target" >&2; exit 1; }

if ((x11)); then
  # shellcheck source=bench/bench_lib.sh
  source "$here/bench_lib.sh"
  bench_start_xsession
  echo "display $DISPLAY with icewm"
else
  export QT_QPA_PLATFORM=offscreen
  echo "offscreen platform"
fi

# growth_kb of one run; its whole line goes to the output. The driver's own
# messages are kept: a failed run says why (cycles that timed out waiting for
# the panel exit with 2), without the offscreen platform's per-cycle notes.
run() {
  local out status=0 err
  err=$(mktemp /tmp/soak-err.XXXXXX)
  out=$("$driver" "$@" 2>"$err") || status=$?
  if ((status != 0)); then
    echo "soak: docknodes_cycles $* failed with exit status $status:" >&2
    grep -v 'This plugin does not support' "$err" | tail -n 5 >&2
    rm -f "$err"
    exit 1
  fi
  rm -f "$err"
  echo "$out" >&2
  sed -nE 's/.* growth_kb=(-?[0-9]+).*/\1/p' <<<"$out"
}

soak=$(run --soak "$cycles")
log=$(run --log-only "$cycles")
widths=$(run --log-widths "$cycles")
echo "soak growth ${soak} kB; log-only growth ${log} kB (soak keeps $((soak - log)) kB more);" \
  "log-widths growth ${widths} kB (soak keeps $((soak - widths)) kB more, limit ${limit_kb} kB)"
leak=$((soak - widths))
if ((leak > limit_kb)); then
  echo "soak: FAILED, the cycles keep ${leak} kB beyond their log lines laid out at both widths"
  exit 1
fi
echo "soak: ok"
