# shellcheck shell=bash
# Sourced by startup.sh and cycle.sh: starts a private Xvfb with icewm, so
# every measurement runs on the same empty screen and window manager whatever
# display the caller has, and stops both when the script exits.
#
# Sets DISPLAY. Honours BENCH_DISPLAY (default: first free from :97 up) and
# BENCH_SCREEN (default 1280x1024x24).

bench_xsession_pids=()
bench_xsession_home=

bench_stop_xsession() {
  local pid
  for pid in "${bench_xsession_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${bench_xsession_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  bench_xsession_pids=()
  [[ -n "$bench_xsession_home" ]] && rm -rf "$bench_xsession_home"
  bench_xsession_home=
}

bench_start_xsession() {
  if ! command -v Xvfb >/dev/null || ! command -v icewm >/dev/null || ! command -v xprop >/dev/null; then
    echo "bench: needs Xvfb, icewm and xprop (apt-get install xvfb icewm x11-utils)" >&2
    exit 1
  fi
  trap bench_stop_xsession EXIT
  local n=${BENCH_DISPLAY:-}
  n=${n#:}
  if [[ -z "$n" ]]; then
    n=97
    while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  fi
  export DISPLAY=":$n"
  # -noreset: otherwise the server resets when our readiness probe, its only
  # client, disconnects, and icewm connecting in that moment is refused.
  Xvfb "$DISPLAY" -screen 0 "${BENCH_SCREEN:-1280x1024x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
  local xvfb=$!
  bench_xsession_pids+=("$xvfb")
  for _ in $(seq 100); do
    # Our own Xvfb must be the one answering, not a server that already held the display.
    kill -0 "$xvfb" 2>/dev/null || { echo "bench: Xvfb could not start on $DISPLAY" >&2; exit 1; }
    xprop -root >/dev/null 2>&1 && break
    sleep 0.05
  done
  xprop -root >/dev/null 2>&1 || { echo "bench: Xvfb did not answer on $DISPLAY" >&2; exit 1; }

  # A fixed, empty configuration keeps the user's icewm settings out of the numbers.
  bench_xsession_home=$(mktemp -d /tmp/bench-icewm.XXXXXX)
  # Qt warns on every start without a runtime directory; give it a private one.
  if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    export XDG_RUNTIME_DIR=$bench_xsession_home/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
  HOME=$bench_xsession_home icewm >"$bench_xsession_home/icewm.log" 2>&1 &
  bench_xsession_pids+=($!)
  # The output is captured first: with pipefail, "xprop | grep -q" fails at
  # random when grep exits before xprop has written everything.
  local check=
  for _ in $(seq 200); do
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)
    [[ $check == *"window id"* ]] && break
    sleep 0.05
  done
  [[ $check == *"window id"* ]] || {
    echo "bench: icewm did not come up on $DISPLAY:" >&2
    cat "$bench_xsession_home/icewm.log" >&2
    exit 1
  }
  # icewm draws its task bar a moment after announcing itself.
  sleep 0.5
}

# bench_stats <values...>: prints "median min max" of the numbers.
bench_stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
