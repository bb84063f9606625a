# shellcheck shell=bash
# A private X session for the end-to-end tests and the benchmarks: Xvfb
# (1280x1024, 96 dpi) on the first free display from XSESSION_FIRST_DISPLAY
# (default 90) and icewm with an empty configuration, its task bar up, so
# every run sees the same screen and window manager whatever display the
# caller has. Sourced; xsession_start sets DISPLAY and XDG_RUNTIME_DIR and
# returns 1 with a message on stderr when the session cannot come up;
# xsession_stop ends it (callers put it in their EXIT trap). The polling and
# kill-and-wait helpers below serve the callers too.

xsession_pids=()
xsession_home=

# xsession_kill_and_wait <pid...>: ends the processes and reaps them, so that
# nothing of theirs outlives the caller.
xsession_kill_and_wait() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

xsession_stop() {
  xsession_kill_and_wait "${xsession_pids[@]}"
  xsession_pids=()
  [[ -n "$xsession_home" ]] && rm -rf "$xsession_home"
  xsession_home=
}

# xsession_wait_until <seconds> <command...>: runs the command every 50 ms
# until it succeeds; 1 when it still fails after that many seconds. Callers
# poll, because the machines are slow and fixed sleeps are either flaky or
# wasteful.
xsession_wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while true; do
    "$@" && return 0
    [[ $SECONDS -ge $deadline ]] && return 1
    sleep 0.05
  done
}

# xsession_answers <xvfb-pid>: our Xvfb runs and its display answers.
xsession_answers() { kill -0 "$1" 2>/dev/null && xprop -root >/dev/null 2>&1; }

xsession_wm_is_up() {
  # Captured first: with pipefail, "xprop | grep -q" fails at random when
  # grep exits before xprop has written everything.
  local out
  out=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  [[ $out == *"window id"* ]]
}

xsession_taskbar_is_up() {
  local out
  out=$(xwininfo -root -tree 2>/dev/null) || return 1
  [[ $out == *'("icewm" "TaskBar")'* ]]
}

xsession_start() {
  local tool
  for tool in Xvfb icewm xprop xwininfo; do
    command -v "$tool" >/dev/null ||
      { echo "xsession: $tool is missing (run scripts/install-deps.sh)" >&2; return 1; }
  done
  local n=${XSESSION_FIRST_DISPLAY:-90}
  n=${n#:}
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  # -noreset: the server would otherwise reset when the readiness probe, its
  # only client, disconnects, and refuse icewm connecting in that moment.
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
  local xvfb=$!
  xsession_pids+=("$xvfb")
  # Our own Xvfb must be the one answering, not a server that grabbed the
  # display first.
  xsession_wait_until 10 xsession_answers "$xvfb" ||
    { echo "xsession: Xvfb did not start or answer on $DISPLAY" >&2; return 1; }

  xsession_home=$(mktemp -d /tmp/docknodes-xsession.XXXXXX)
  # Qt warns on every start without a runtime directory; give it a private one.
  export XDG_RUNTIME_DIR=$xsession_home/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  HOME=$xsession_home icewm >"$xsession_home/icewm.log" 2>&1 &
  xsession_pids+=("$!")
  xsession_wait_until 20 xsession_wm_is_up ||
    { echo "xsession: icewm did not come up on $DISPLAY:" >&2; cat "$xsession_home/icewm.log" >&2; return 1; }
  # The task bar is a window of its own that icewm maps after announcing itself.
  xsession_wait_until 10 xsession_taskbar_is_up ||
    { echo "xsession: icewm's task bar did not appear on $DISPLAY" >&2; return 1; }
}
