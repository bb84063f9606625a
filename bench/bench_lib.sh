# shellcheck shell=bash
# The benchmark scripts' shared helpers, sourced by startup.sh, cycle.sh,
# drift.sh and soak.sh: bench_start_xsession starts a private Xvfb with a
# window manager, so every measurement runs on the same empty screen whatever
# display the caller has, and stops both when the script exits; bench_stats
# sums up repeated measurements.
#
# The session itself is scripts/xsession.sh, shared with the end-to-end
# tests. Sets DISPLAY. Honours BENCH_DISPLAY (the first display to try,
# default :97).

# shellcheck source=scripts/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xsession.sh"

bench_stop_xsession() { xsession_stop; }

bench_start_xsession() {
  trap bench_stop_xsession EXIT
  XSESSION_FIRST_DISPLAY=${BENCH_DISPLAY:-97} xsession_start || exit 1
}

# bench_stats <values...>: prints "median min max" of the numbers.
bench_stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
