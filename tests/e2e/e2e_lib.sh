# shellcheck shell=bash
# The end-to-end helper library, sourced by docknodes_e2e.sh: the program's
# X session (scripts/xsession.sh), window queries, input and the PASS/FAIL
# bookkeeping, so the scenarios read as what a person does.
#
# Sections:
#   [Report]    pass/fail lines and the closing tally
#   [Session]   Xvfb + icewm on a free display, torn down by a trap
#   [Program]   starting the program, waiting for its exit code
#   [Windows]   finding managed windows by name, geometry, properties
#   [Input]     clicks, keys and the clipboard
#   [Pixels]    screenshots and probes of what the self-drawn parts show

# ---------------------------------------------------------------- [Report]

e2e_passed=0
e2e_failed=0

pass() { e2e_passed=$((e2e_passed + 1)); echo "PASS: $*"; }
fail() { e2e_failed=$((e2e_failed + 1)); echo "FAIL: $*"; }

# check <condition-exit-code> <message>: one line either way, with the values
# seen in the message, so a failing CI log explains itself.
check() {
  if [[ $1 -eq 0 ]]; then pass "$2"; else fail "$2"; return 1; fi
}

# A scenario that cannot go on (no window to click) stops here; the tally
# still prints so the runner sees the failure count.
abort() {
  fail "$*"
  e2e_finish
}

e2e_finish() {
  echo "${e2e_scenario:-e2e}: $e2e_passed passed, $e2e_failed failed"
  [[ $e2e_failed -eq 0 ]] && exit 0
  exit 1
}

# ---------------------------------------------------------------- [Session]

# shellcheck source=scripts/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

# The program's own processes, stopped before the X session so that they do
# not see their display vanish underneath them.
e2e_pids=()

e2e_stop_session() {
  xsession_kill_and_wait "${e2e_pids[@]}"
  e2e_pids=()
  xsession_stop
}

e2e_start_session() {
  local tool
  for tool in xdotool xclip import python3; do
    command -v "$tool" >/dev/null || abort "session: $tool is missing (run scripts/install-deps.sh)"
  done
  trap e2e_stop_session EXIT
  XSESSION_FIRST_DISPLAY=${E2E_DISPLAY:-90} xsession_start || abort "session: no X session"
  echo "session: Xvfb and icewm ready on $DISPLAY"
}

# taskbar_buttons: how many buttons icewm's task bar shows; each is an
# unnamed child of the "TaskPane" window, and a hidden one stays unmapped.
taskbar_buttons() {
  local pane out count=0 id
  pane=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-fA-F]*\) "TaskPane".*/\1/p' | head -n1)
  [[ -n "$pane" ]] || { echo "?"; return; }
  out=$(xwininfo -children -id "$pane" 2>/dev/null)
  for id in $(sed -n 's/^ *\(0x[0-9a-fA-F]*\) (has no name).*/\1/p' <<<"$out"); do
    is_viewable "$id" && count=$((count + 1))
  done
  echo "$count"
}

# ---------------------------------------------------------------- [Program]

program_pid=

start_program() {
  "$program" >"$outdir/$e2e_scenario-program.log" 2>&1 &
  program_pid=$!
  e2e_pids=("$program_pid" "${e2e_pids[@]}")
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }

# wait_program_exit <seconds>: sets program_status to the exit code, or to
# "timeout" when the program is still running after the given time.
wait_program_exit() {
  if xsession_wait_until "$1" bash -c "! kill -0 $program_pid 2>/dev/null"; then
    wait "$program_pid"
    program_status=$?
  else
    program_status=timeout
  fi
}

# ---------------------------------------------------------------- [Windows]

# Windows the window manager manages, oldest mapping first (_NET_CLIENT_LIST)
# or bottom to top (_NET_CLIENT_LIST_STACKING), as decimal ids.
client_list() {
  local out
  out=$(xprop -root "${1:-_NET_CLIENT_LIST}" 2>/dev/null) || return 0
  local id
  for id in $(grep -o '0x[0-9a-fA-F]*' <<<"$out"); do printf '%d\n' "$id"; done
}

window_name() {
  local out
  out=$(xprop -id "$1" WM_NAME 2>/dev/null) || return 0
  sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p' <<<"$out"
}

# managed_window <name>: the managed top-level window with that WM_NAME, if any.
managed_window() {
  local id
  for id in $(client_list); do
    [[ "$(window_name "$id")" == "$1" ]] && { echo "$id"; return 0; }
  done
  return 1
}

# index_in <id> <list...>: position of the id in the list, -1 when absent.
index_in() {
  local want=$1 i=0 id
  shift
  for id in "$@"; do
    [[ $id == "$want" ]] && { echo "$i"; return; }
    i=$((i + 1))
  done
  echo -1
}

# geometry <id>: "x y width height map-state" of the window's own (client)
# area in root coordinates.
geometry() {
  local out
  out=$(xwininfo -id "$1" 2>/dev/null) || { echo "? ? ? ? gone"; return; }
  awk -F: '
    /Absolute upper-left X/ { x = $2 + 0 }
    /Absolute upper-left Y/ { y = $2 + 0 }
    /^ *Width/  { w = $2 + 0 }
    /^ *Height/ { h = $2 + 0 }
    /Map State/ { gsub(/ /, "", $2); m = $2 }
    END { print x, y, w, h, m }' <<<"$out"
}

is_viewable() { [[ "$(geometry "$1")" == *IsViewable ]]; }
is_not_viewable() { ! is_viewable "$1"; }

# frame_rect <id>: "left top width height" of the window with the window
# manager's frame, i.e. the outer rectangle a person sees and the program keeps.
frame_rect() {
  local g extents
  g=$(geometry "$1")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9][0-9, ]*$' | tr -d ' ')
  [[ -n "$extents" ]] || { echo "no-frame-extents"; return; }
  local l r t b
  IFS=, read -r l r t b <<<"$extents"
  local x y w h
  read -r x y w h _ <<<"$g"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
has_skip_taskbar() { [[ "$(net_wm_state "$1")" == *_NET_WM_STATE_SKIP_TASKBAR* ]]; }

# transient_for <id>: the owner's window id in decimal, empty when there is none.
transient_for() {
  local out
  out=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null) || return 0
  local hex
  hex=$(grep -o '0x[0-9a-fA-F]*' <<<"$out" | head -n1)
  [[ -n "$hex" ]] && printf '%d\n' "$hex"
}

# icon_summary <id>: "WxH" of the first image in _NET_WM_ICON, empty without
# one. xprop draws small icons as text ("Icon (32 x 32):") and prints larger
# ones as the raw numbers, width and height first.
icon_summary() {
  local out
  out=$(xprop -id "$1" -notype _NET_WM_ICON 2>/dev/null | head -c 2000 | tr '\n' ' ')
  [[ $out == *"not found"* || $out != *=* ]] && return 0
  if [[ $out =~ Icon\ \(([0-9]+)\ x\ ([0-9]+)\) ]]; then
    echo "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}"
  elif [[ $out =~ =\ *([0-9]+),\ *([0-9]+), ]]; then
    echo "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}"
  fi
}

# ancestors <id>: the window's parents up to the root, nearest first.
ancestors() {
  local id=$1 out parent
  for _ in $(seq 20); do
    out=$(xwininfo -children -id "$id" 2>/dev/null) || return 0
    parent=$(sed -n 's/^ *Parent window id: \(0x[0-9a-fA-F]*\).*/\1/p' <<<"$out")
    [[ -n "$parent" ]] || return 0
    parent=$(printf '%d' "$parent")
    echo "$parent"
    [[ "$out" == *"Parent window id: $(printf '0x%x' "$parent") (the root window)"* ]] && return 0
    id=$parent
  done
}

# Every X window named like the panel, managed or not (a native docked child).
windows_named() { xdotool search --name "^$1\$" 2>/dev/null || true; }

# ---------------------------------------------------------------- [Input]

click_at() { timeout 10 xdotool mousemove --sync "$1" "$2" click 1; }

# activate <id>: raises and focuses through the window manager, and restores
# a minimised window, as clicking its task-bar button would.
activate() { timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1; }

active_window() {
  local out
  out=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null)
  local hex
  hex=$(grep -o '0x[0-9a-fA-F]*' <<<"$out" | head -n1)
  [[ -n "$hex" ]] && printf '%d\n' "$hex"
}

# Alt+F4 goes to icewm, which asks the active window to close (WM_DELETE_WINDOW)
# just as its frame's close button does.
close_active_window() { xdotool key alt+F4; }

# copy_text_at <x> <y>: clicks there (when given), selects all, copies, and
# prints the clipboard. A sentinel is put there first so a copy that never
# happens is not mistaken for the previous one.
copy_text_at() {
  local sentinel="e2e-sentinel-$RANDOM$RANDOM"
  # xclip stays behind to own the selection until someone takes it over; its
  # output must not hold the caller's command substitution open meanwhile.
  printf '%s' "$sentinel" | xclip -selection clipboard -i >/dev/null 2>&1
  [[ $# -eq 2 ]] && click_at "$1" "$2"
  xdotool key ctrl+a ctrl+c
  local text
  for _ in $(seq 50); do
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
    [[ "$text" != "$sentinel" ]] && break
    sleep 0.1
  done
  [[ "$text" == "$sentinel" ]] && text="<clipboard unchanged>"
  printf '%s' "$text"
}

# ---------------------------------------------------------------- [Pixels]

screenshot() { import -window root "$outdir/$1"; }

# window_ppm <id> <file>: the window's contents as 8-bit PPM for pixels.py.
window_ppm() { import -window "$1" -depth 8 "ppm:$2"; }

# Debian's own interpreter when there is one: a version-manager shim in
# front of it costs a second per call, and the probes poll.
e2e_python=$(command -v /usr/bin/python3 || command -v python3)
pixels() { "$e2e_python" "$e2e_dir/pixels.py" "$@"; }
