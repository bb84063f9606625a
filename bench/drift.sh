#!/usr/bin/env bash
# Drift check: N Dock/Float cycles (default 1,000) on a private Xvfb with
# icewm must leave the floating panel's frame rectangle, as the X server
# reports it, exactly where it was before the first Dock.
#
#   bench/drift.sh [--build-dir DIR] [--cycles N]
#
# The comparison is docknodes_cycles --drift N (bench/cycles/), which reads
# the frame through the layer's window-system helper; this script only gives
# it a window manager. Also registered as the e2e test e2e.drift-cycles.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=${BUILD_DIR:-$here/../build}
cycles=1000
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--cycles N]" >&2; exit 1 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
driver=$build_dir/docknodes_cycles
[[ -x "$driver" ]] || { echo "drift: $driver missing; build the docknodes_cycles target" >&2; exit 1; }

# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
bench_start_xsession
echo "display $DISPLAY with $(xsession_wm); $cycles cycles"

# Not exec: the trap that stops Xvfb and icewm must still run afterwards.
status=0
"$driver" --drift "$cycles" || status=$?
case $status in
  0) echo "drift: ok, the frame rectangle is unchanged" ;;
  3) echo "drift: FAILED, the frame rectangle moved" ;;
  *) echo "drift: FAILED, docknodes_cycles exited with $status" ;;
esac
exit "$status"
