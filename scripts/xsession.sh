# shellcheck shell=bash
# A private X session for the end-to-end tests and the benchmarks: Xvfb
# (1280x1024, 96 dpi) on the first free display from XSESSION_FIRST_DISPLAY
# (default 90) and a window manager with an empty configuration, so every
# run sees the same screen and window manager whatever display the caller
# has. XSESSION_WM picks the window manager: icewm (the default, its task bar
# up; the benchmarks use it), openbox, xfwm4 (headless, without its
# compositor, on a private session bus), i3 (tests/data/i3/config, which
# floats the program's windows), mutter (--x11, on a private session bus) or
# kwin (kwin_x11 on a private session bus). XSESSION_SERVER=tigervnc runs
# Xtigervnc instead of Xvfb, at XSESSION_GEOMETRY (default 1280x1024): it
# has RandR monitors and mode changes, which Xvfb lacks. Sourced; xsession_start sets DISPLAY and XDG_RUNTIME_DIR and
# returns 1 with a message on stderr when the session cannot come up;
# xsession_stop ends it (callers put it in their EXIT trap). The polling and
# kill-and-wait helpers below serve the callers too.

xsession_pids=()
xsession_home=
xsession_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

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

# wait_until <seconds> <command...>: runs the command every 50 ms until it
# succeeds; 1 when it still fails after that many seconds. What the command
# printed the last time is left in $waited, so a poll can hand back what it
# found and a failure can say what it saw last. The command runs in a
# subshell: it gives its result by printing, never by setting a variable.
# Callers poll, because the machines are slow and fixed sleeps are either
# flaky or wasteful.
waited=
# shellcheck disable=SC2034 # $waited is read by the callers
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while true; do
    waited=$("$@") && return 0
    [[ $SECONDS -ge $deadline ]] && return 1
    sleep 0.05
  done
}

# xsession_answers_or_died <server-pid>: succeeds printing "up" when our
# server holds the display's lock file (which names its process) and
# answers, or "died" when it has exited (another server holds the display).
xsession_answers_or_died() {
  if ! kill -0 "$1" 2>/dev/null; then echo died; return 0; fi
  local owner
  owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X${DISPLAY#:}-lock") || return 1
  [[ $owner == "$1" ]] && xprop -root >/dev/null 2>&1 && echo up
}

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

# The window manager of this session: icewm, openbox, xfwm4, i3, mutter or kwin.
xsession_wm() { echo "${XSESSION_WM:-icewm}"; }

# xsession_start_bus <for>: a private session bus at $xsession_home/bus,
# ended with the session (a bus that dbus-run-session starts outlives it when
# it is stopped); 1 with a message when it does not come up. The bus and
# what it starts (xfwm4's settings daemon) keep their files in the
# session's home.
xsession_start_bus() {
  HOME=$xsession_home XDG_CONFIG_HOME=$xsession_home/.config \
    dbus-daemon --session --nofork --address="unix:path=$xsession_home/bus" >"$xsession_home/bus.log" 2>&1 &
  xsession_pids+=("$!")
  wait_until 10 test -S "$xsession_home/bus" ||
    { echo "xsession: no session bus for $1" >&2; return 1; }
}

# xsession_start_wm: starts the chosen window manager in the background,
# its output in $xsession_home/wm.log.
xsession_start_wm() {
  local log=$xsession_home/wm.log
  case $(xsession_wm) in
    icewm) HOME=$xsession_home icewm >"$log" 2>&1 & ;;
    openbox) HOME=$xsession_home openbox --sm-disable >"$log" 2>&1 & ;;
    # xfwm4 wants a session bus: a private one, ended with the session (a
    # bus that dbus-run-session starts outlives it when it is stopped). On
    # Xvfb it runs without its compositor. NO_AT_BRIDGE: GTK would otherwise
    # start an accessibility bus of its own that outlives the session too.
    xfwm4)
      xsession_start_bus xfwm4 || return 1
      HOME=$xsession_home NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$xsession_home/bus" \
        xfwm4 --compositor=off --sm-client-disable >"$log" 2>&1 &
      ;;
    # i3 with the tests' own configuration, no IPC socket outside the
    # session's directory.
    i3)
      HOME=$xsession_home i3 -c "$xsession_lib_dir/../tests/data/i3/config" \
        --shmlog-size=0 -V >"$log" 2>&1 &
      ;;
    # mutter as an X11 window manager only (no Wayland compositor), on a
    # private session bus as xfwm4.
    mutter)
      xsession_start_bus mutter || return 1
      HOME=$xsession_home NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$xsession_home/bus" \
        mutter --x11 --replace --sm-disable >"$log" 2>&1 &
      ;;
    # kwin_x11 wants a session bus too; its title bars are Breeze's.
    kwin)
      xsession_start_bus kwin_x11 || return 1
      HOME=$xsession_home NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$xsession_home/bus" \
        kwin_x11 --replace >"$log" 2>&1 &
      ;;
  esac
  xsession_pids+=("$!")
}

xsession_start() {
  local wm tool
  wm=$(xsession_wm)
  local server=Xvfb
  [[ ${XSESSION_SERVER:-xvfb} == tigervnc ]] && server=Xtigervnc
  local tools=("$server" xprop xwininfo "$wm")
  case $wm in
    icewm | openbox | i3) ;;
    xfwm4 | mutter) tools+=(dbus-daemon) ;;
    kwin) tools=("$server" xprop xwininfo kwin_x11 dbus-daemon) ;;
    *) echo "xsession: unknown window manager \"$wm\" in XSESSION_WM (icewm, openbox, xfwm4, i3, mutter or kwin)" >&2; return 1 ;;
  esac
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null ||
      { echo "xsession: $tool is missing (run scripts/install-deps.sh)" >&2; return 1; }
  done
  # The first free display from XSESSION_FIRST_DISPLAY. Sessions that start
  # at the same moment may pick the same number: the server's own lock file
  # decides, the loser exits at once, and it tries the next number.
  local n=${XSESSION_FIRST_DISPLAY:-90} tries=0 xvfb
  n=${n#:}
  while true; do
    while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    # -noreset: the server would otherwise reset when the readiness probe, its
    # only client, disconnects, and refuse icewm connecting in that moment.
    if [[ $server == Xtigervnc ]]; then
      # No VNC port and no password: only the tests' own clients connect.
      Xtigervnc "$DISPLAY" -geometry "${XSESSION_GEOMETRY:-1280x1024}" -depth 24 -dpi 96 \
        -SecurityTypes None -rfbport -1 -nolisten tcp -noreset >/dev/null 2>&1 &
    else
      Xvfb "$DISPLAY" -screen 0 "${XSESSION_GEOMETRY:-1280x1024}x24" -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
    fi
    xvfb=$!
    # Our own server must be the one answering, not one that grabbed the
    # display first.
    if wait_until 10 xsession_answers_or_died "$xvfb" && [[ $waited == up ]]; then
      break
    fi
    wait "$xvfb" 2>/dev/null || true
    tries=$((tries + 1))
    if [[ $waited != died || $tries -ge 20 ]]; then
      echo "xsession: $server did not start or answer on $DISPLAY" >&2
      return 1
    fi
    n=$((n + 1))
  done
  xsession_pids+=("$xvfb")

  # Under TMPDIR (the build tree when ctest runs it), with a short name:
  # the session bus's socket path must stay under 108 bytes.
  xsession_home=$(mktemp -d "${TMPDIR:-/tmp}/xs.XXXXXX")
  # Qt warns on every start without a runtime directory; give it a private one.
  export XDG_RUNTIME_DIR=$xsession_home/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  xsession_start_wm
  wait_until 20 xsession_wm_is_up ||
    { echo "xsession: $wm did not come up on $DISPLAY:" >&2; cat "$xsession_home/wm.log" >&2; return 1; }
  # icewm's task bar is a window of its own that it maps after announcing
  # itself; the others have none.
  if [[ $wm == icewm ]]; then
    wait_until 10 xsession_taskbar_is_up ||
      { echo "xsession: icewm's task bar did not appear on $DISPLAY" >&2; return 1; }
  fi
}
