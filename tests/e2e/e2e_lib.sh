# shellcheck shell=bash
# The end-to-end helper library, sourced by docknodes_e2e.sh: the program's
# X session (scripts/xsession.sh, with wait_until for every poll), the
# form's own numbers, window queries, input and the PASS/FAIL bookkeeping,
# so the scenarios read as what a person does. Every function takes what it
# works on as arguments; the library's own state (the tally, the program's
# process) lives in the e2e_ variables below.
#
# Sections:
#   [Report]    pass/fail lines and the closing tally
#   [Session]   Xvfb and a window manager (XSESSION_WM) on a free display,
#               torn down by a trap
#   [Program]   starting the program, waiting for its exit code
#   [Forms]     the numbers of the program's text forms (app/*.form)
#   [Windows]   finding managed windows by name, geometry, properties
#   [Input]     clicks, keys and the clipboard
#   [Pixels]    screenshots and probes of what the self-drawn parts show

# ---------------------------------------------------------------- [Report]

e2e_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_name=e2e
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

# e2e_name <name>: what the closing tally is headed with.
e2e_set_name() { e2e_name=$1; }

e2e_finish() {
  echo "$e2e_name: $e2e_passed passed, $e2e_failed failed"
  [[ $e2e_failed -eq 0 ]] && exit 0
  exit 1
}

# ---------------------------------------------------------------- [Session]

# shellcheck source=scripts/xsession.sh
source "$e2e_lib_dir/../../scripts/xsession.sh"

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
  echo "session: Xvfb and $(xsession_wm) ready on $DISPLAY"
}

# taskbar_buttons: how many buttons icewm's task bar shows; each is an
# unnamed child of the "TaskPane" window, and a hidden one stays unmapped.
taskbar_buttons() {
  local pane out count=0 id
  pane=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-fA-F]*\) "TaskPane".*/\1/p' | head -n1)
  [[ -n "$pane" ]] || { echo "?"; return; }
  out=$(xwininfo -children -id "$pane" 2>/dev/null)
  while read -r id; do
    [[ -n $id ]] && is_viewable "$id" && count=$((count + 1))
  done < <(sed -n 's/^ *\(0x[0-9a-fA-F]*\) (has no name).*/\1/p' <<<"$out")
  echo "$count"
}

# ---------------------------------------------------------------- [Program]

e2e_program_pid=

# e2e_locale_dir <locale>: prints a folder (for LOCPATH) that holds the
# locale (ar_EG.UTF-8, de_DE.UTF-8), compiled there from the system's locale
# sources once per session: nothing system-wide changes.
e2e_locale_dir() {
  local dir=$xsession_home/locales name=${1%.*}
  if [[ ! -d $dir/$1 ]]; then
    mkdir -p "$dir"
    localedef -i "$name" -f UTF-8 "$dir/$1" >/dev/null 2>&1 || [[ -d $dir/$1 ]] || return 1
  fi
  echo "$dir"
}

# start_program <program> <log>: starts it in the background, its output in
# the log. In English (LC_ALL=C.UTF-8) whatever the desktop's language, as
# most checks read the frame's texts (its parts' accessible names); with
# E2E_LOCALE set (ar_EG.UTF-8) in that locale as a desktop sets one: LANG,
# LC_ALL empty.
start_program() {
  if [[ -n ${E2E_LOCALE-} ]]; then
    local locpath
    locpath=$(e2e_locale_dir "$E2E_LOCALE") || abort "locale: cannot make $E2E_LOCALE (localedef, locales package)"
    LC_ALL='' LANG=$E2E_LOCALE LANGUAGE='' LOCPATH=$locpath "$1" >"$2" 2>&1 &
  else
    LC_ALL=C.UTF-8 "$1" >"$2" 2>&1 &
  fi
  e2e_program_pid=$!
  e2e_pids=("$e2e_program_pid" "${e2e_pids[@]}")
}

program_pid() { echo "$e2e_program_pid"; }
program_running() { kill -0 "$e2e_program_pid" 2>/dev/null; }
program_ended() { ! program_running; }

# wait_program_exit <seconds>: returns the program's exit code, or 124 (as
# timeout(1) does) when it is still running after the given time. Not in a
# subshell: only the shell that started the program can reap it.
wait_program_exit() {
  wait_until "$1" program_ended || return 124
  wait "$e2e_program_pid"
}

# ---------------------------------------------------------------- [Forms]

# form_numbers <form file> <object> <property...>: the object's numeric
# properties as the text form gives them, one line, in the order asked;
# exits 1 naming what is missing. The clicks and the pixel probes are
# computed from these, so the form file is the one place the layout lives.
form_numbers() {
  local form=$1 object=$2
  shift 2
  awk -v object="$object" -v props="$*" '
    BEGIN { n = split(props, want, " ") }
    $1 == "object" { depth++; current = ($2 == object ":") ? depth : current; next }
    $1 == "end" { if (current == depth) current = 0; depth--; next }
    current && current == depth && $2 == "=" { value[$1] = $3 }
    END {
      for (i = 1; i <= n; i++) {
        if (!(want[i] in value)) { print "form: " object "." want[i] " not found" > "/dev/stderr"; exit 1 }
        printf "%s%s", (i > 1 ? " " : ""), value[want[i]]
      }
      print ""
    }' "$form"
}

# form_rect <form file> <object>: "left top width height" of a control.
form_rect() { form_numbers "$1" "$2" Left Top Width Height; }

# ---------------------------------------------------------------- [Windows]

# Windows the window manager manages, oldest mapping first (_NET_CLIENT_LIST)
# or bottom to top (_NET_CLIENT_LIST_STACKING), as decimal ids.
client_list() {
  local out id
  out=$(xprop -root "$1" 2>/dev/null) || return 0
  while read -r id; do
    [[ -n $id ]] && printf '%d\n' "$id"
  done < <(grep -o '0x[0-9a-fA-F]*' <<<"$out")
}

window_name() {
  local out
  out=$(xprop -id "$1" WM_NAME 2>/dev/null) || return 0
  sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p' <<<"$out"
}

# managed_window <name>: the managed top-level window with that WM_NAME, if any.
managed_window() {
  local id
  while read -r id; do
    [[ "$(window_name "$id")" == "$1" ]] && { echo "$id"; return 0; }
  done < <(client_list _NET_CLIENT_LIST)
  return 1
}

# both_windows: prints "host panel" (their ids) once both are managed, and
# what it found ("none" for a missing one) while they are not.
both_windows() {
  local h p
  h=$(managed_window Form1)
  p=$(managed_window Form2)
  echo "${h:-none} ${p:-none}"
  [[ -n $h && -n $p ]]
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

# frame_window <id>: the window the manager reparented <id> into, its
# ancestor that is a child of the root; nothing while it is not reparented.
frame_window() {
  local at=$1 parent root _
  root=$(xwininfo -root 2>/dev/null | awk '/Window id:/ { print $4 }')
  for _ in 1 2 3 4 5 6 7 8; do
    parent=$(xwininfo -tree -id "$at" 2>/dev/null | awk '/Parent window id:/ { print $4 }')
    [[ -n $parent ]] || return 1
    if [[ $parent == "$root" ]]; then
      [[ $at != "$1" ]] && echo "$at"
      return 0
    fi
    at=$parent
  done
  return 1
}

# frame_rect <id>: "left top width height" of the window with the window
# manager's frame, i.e. the outer rectangle a person sees and the program keeps.
# A manager that sets no _NET_FRAME_EXTENTS (i3) still frames the window:
# then the frame is the window it reparented the client into.
frame_rect() {
  local g extents
  g=$(geometry "$1")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9][0-9, ]*$' | tr -d ' ')
  if [[ -z "$extents" && $(xsession_wm) == i3 ]]; then
    local frame x y w h
    frame=$(frame_window "$1")
    if [[ -z $frame ]]; then
      echo "no-frame-extents"
      return
    fi
    read -r x y w h _ <<<"$(geometry "$frame")"
    echo "$x $y $w $h"
    return
  fi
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

# Alt+F4 goes to the window manager (icewm, openbox and xfwm4 alike), which asks the active window to close (WM_DELETE_WINDOW)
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
  if wait_until 5 clipboard_other_than "$sentinel"; then
    printf '%s' "$waited"
  else
    printf '<clipboard unchanged>'
  fi
}

# clipboard_other_than <text>: prints the clipboard, 1 when it holds that text.
clipboard_other_than() {
  local text
  text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
  printf '%s' "$text"
  [[ "$text" != "$1" ]]
}

# ---------------------------------------------------------------- [Pixels]

# screenshot <file>: the whole screen.
screenshot() { import -window root "$1"; }

# window_ppm <id> <file>: the window's contents as 8-bit PPM for pixels.py.
window_ppm() { import -window "$1" -depth 8 "ppm:$2"; }

# Debian's own interpreter when there is one: a version-manager shim in
# front of it costs a second per call, and the probes poll.
e2e_python=$(command -v /usr/bin/python3 || command -v python3)
pixels() { "$e2e_python" "$e2e_lib_dir/pixels.py" "$@"; }
