#!/usr/bin/env bash
# Float on a screen of several monitors: the program under Xtigervnc, whose
# RandR monitors and mode changes Xvfb lacks, and a window manager
# (XSESSION_WM). One run of the program goes through every case in turn, so
# that the whole takes seconds rather than a session per case:
#
#   stacking      the host clicked before any Dock stays below its panel
#   each monitor  Dock and Float with both windows on the left monitor, then
#                 on the right one: the panel comes back on its frame exactly
#   off-screen    a panel partly off the screen's edge, its caption still
#                 reachable, comes back there and not where the window
#                 manager would push it
#   hole          a panel whose caption lies where no monitor is (monitors of
#                 different sizes) comes back on the nearest monitor
#   monitor gone  docked on the right monitor, which then goes away and the
#                 screen shrinks to the left one: nothing moves until Float,
#                 which puts the panel on the left monitor's edge
#   keys          Alt+Minus in the floating panel's log types nothing
#
# With "mixed-scale" the program runs with a scale factor per monitor
# (QT_SCREEN_SCALE_FACTORS: 1 on the left, 2 on the right) and goes through
# the first Float on the right monitor (sizes in steps of 2 there), Dock and
# Float on each monitor, and with the host and the panel on different
# monitors.
#
# With "layouts" the screen is 2560x2048 and the monitors are laid out in
# turn stacked (the primary below, the other above it) and side by side with
# the right one offset downwards and primary (the other left of it); Dock and
# Float on each monitor of each layout.
#
# Each case prints the frame rectangle before Dock and after Float.
#
# Usage: docknodes_monitors.sh PROGRAM OUTPUT_DIR [mixed-scale|layouts]
#
# Sections: [Monitors] [Steps] [Cases] [main]

set -uo pipefail

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/e2e_lib.sh
source "$e2e_dir/e2e_lib.sh"

# ---------------------------------------------------------------- [Monitors]

# Two monitors of 1280x1024 side by side on a 2560x1024 screen; the left one
# holds the server's only output.
screen_size=2560x1024
monitors_side_by_side() {
  xrandr --setmonitor L 1280/340x1024/270+0+0 VNC-0 >/dev/null &&
    xrandr --setmonitor R 1280/340x1024/270+1280+0 none >/dev/null
}

# The right monitor smaller (1024x768): below it, x 1280.. and y 768.., and
# right of it, x 2304.., the screen has no monitor.
monitors_with_hole() {
  xrandr --delmonitor R >/dev/null && xrandr --setmonitor R 1024/270x768/200+1280+0 none >/dev/null
}

monitor_list() { xrandr --listmonitors 2>/dev/null | tail -n +2 | awk '{ print $3 }' | tr '\n' ' '; }

# ---------------------------------------------------------------- [Steps]

host=
panel=

panel_is_docked() { ! managed_window Form2 >/dev/null; }

# floating_panel: prints the panel's id once it is managed and viewable (its
# X window may be a new one after Float).
floating_panel() {
  local id
  id=$(managed_window Form2) && is_viewable "$id" && echo "$id"
}

# The keyboard drives the commands, wherever the panel is (its buttons may be
# off the screen): the log has the focus first, then Dock, Float and the
# tree in the tab order, and Float keeps the focus on Float. to_dock is the
# key from the focus the panel has now to Dock.
to_dock=Tab

# dock: activates the floating panel, goes to Dock and presses it.
dock() {
  activate "$panel"
  timeout 10 xdotool key "$to_dock" space
  wait_until 10 panel_is_docked
}

# float: the docked panel keeps the focus on Dock; Tab to Float and press it.
float() {
  timeout 10 xdotool key Tab space
  wait_until 10 floating_panel || return 1
  panel=$waited to_dock=shift+Tab
}

# move_frame <id> <left> <top>: moves the window so that its frame's corner
# is there, as dragging it by its caption would (xdotool places the client
# area). Waits until the window manager has done it.
move_frame() {
  local l t
  IFS=, read -r l _ t _ <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | grep -o '[0-9][0-9, ]*$' | tr -d ' ')"
  timeout 10 xdotool windowmove --sync "$1" $(($2 + l)) $(($3 + t)) >/dev/null 2>&1
  at_corner() { [[ "$(frame_rect "$1")" == "$2 $3 "* ]]; }
  wait_until 2 at_corner "$@"
}

# drag_frame <id> <left> <top>: drags the window by the middle of its
# caption so that its frame's corner ends there, as a person does.
drag_frame() {
  local x y w t cx cy
  read -r x y w _ <<<"$(frame_rect "$1")"
  IFS=, read -r _ _ t _ <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | grep -o '[0-9][0-9, ]*$' | tr -d ' ')"
  cx=$((x + w / 2)) cy=$((y + t / 2))
  timeout 10 xdotool mousemove --sync "$cx" "$cy" mousedown 1
  timeout 10 xdotool mousemove_relative --sync -- 20 20
  timeout 10 xdotool mousemove --sync -- $((cx + $2 - x)) $((cy + $3 - y))
  # The window manager follows the pointer before the button goes up.
  sleep 0.1
  timeout 10 xdotool mouseup 1
  at_corner() { [[ "$(frame_rect "$1")" == "$2 $3 "* ]]; }
  wait_until 2 at_corner "$@"
}

# put_panel <case> <left> <top>: moves the panel there for a case. Some
# window managers keep a window the program moves inside the screen's
# monitors (icewm), where a person's drag may still leave it partly outside;
# where neither gets there, the case is skipped with the reason.
put_panel() {
  move_frame "$panel" "$2" "$3" && return 0
  drag_frame "$panel" "$2" "$3" && return 0
  echo "SKIP: $1: $(xsession_wm) lets neither the program nor a drag put the panel at $2,$3 (it went to $(frame_rect "$panel"))"
  return 1
}

# settles_at <seconds> <expected frame>: waits until the panel's frame is
# the expected one and stays there for a moment (a window manager's
# own move comes a moment after the map).
frame_now=
settles_at() {
  local deadline=$((SECONDS + $1))
  while [[ $SECONDS -le $deadline ]]; do
    frame_now=$(frame_rect "$panel")
    if [[ "$frame_now" == "$2" ]]; then
      sleep 0.3
      frame_now=$(frame_rect "$panel")
      [[ "$frame_now" == "$2" ]] && return 0
    fi
    sleep 0.05
  done
  return 1
}

# dock_float_case <label> <expected frame after Float>: Dock, Float, and the
# frame before and after, with the log's tally.
groups=()
dock_float_case() {
  local before
  before=$(frame_rect "$panel")
  dock || { screenshot "$outdir/monitors-failed-dock.png"; abort "$1: the panel is still managed after Dock"; }
  float || abort "$1: the panel is not back after Float"
  groups+=(Dock Float)
  settles_at 5 "$2"
  check $? "$1: frame before Dock $before, after Float $frame_now, expected $2"
}

# The rule's arithmetic for the cases below, in the screen's pixels: a frame
# whose corner is out of reach goes inside the nearest monitor.
panel_size() { read -r _ _ pw ph <<<"$(frame_rect "$panel")"; }

# ---------------------------------------------------------------- [Cases]

case_stacking() {
  # A point of the host's client area that the panel does not cover.
  local hx hy hw hh px py pw ph x y
  read -r hx hy hw hh _ <<<"$(geometry "$host")"
  read -r px py pw ph <<<"$(frame_rect "$panel")"
  for x in $((hx + 5)) $((hx + hw - 5)); do
    for y in $((hy + 5)) $((hy + hh - 5)); do
      if ((x < px || x >= px + pw || y < py || y >= py + ph)); then
        click_at "$x" "$y"
        break 2
      fi
    done
  done
  host_active() { [[ "$(active_window)" == "$host" ]]; }
  wait_until 5 host_active
  sleep 0.5
  local order
  mapfile -t order < <(client_list _NET_CLIENT_LIST_STACKING)
  local h p
  h=$(index_in "$host" "${order[@]}")
  p=$(index_in "$panel" "${order[@]}")
  ((h >= 0 && p > h))
  check $? "stacking: after clicking the host at $x,$y before any Dock the panel is above it (host at $h, panel at $p, bottom to top)"
}

# host_and_panel <label> <host left> <host top> <panel left> <panel top>:
# the host's frame moved to one place, the panel's put at the other, Dock and
# Float: the panel comes back on its frame exactly.
host_and_panel() {
  local pw ph
  panel_size
  move_frame "$host" "$2" "$3"
  put_panel "$1" "$4" "$5" && dock_float_case "$1" "$4 $5 $pw $ph"
}

case_each_monitor() {
  host_and_panel "left monitor" 40 60 300 200
  host_and_panel "right monitor" 1320 60 1700 300
}

# With a scale factor of 2 on the right monitor the toolkit asks the window
# manager for client sizes in steps of 2 device pixels there (WM_NORMAL_HINTS'
# resize increment); a panel that comes from the left monitor with an odd
# size is made even by the first Float (icewm and openbox honour the steps),
# to the place exactly, and from then on Dock and Float keep it exactly.
case_scale_two() {
  local pw ph before x y w h
  panel_size
  move_frame "$host" 1320 60
  put_panel "scale 2" 1700 300 || return 0
  before=$(frame_rect "$panel")
  dock || abort "scale 2: the panel is still managed after Dock"
  float || abort "scale 2: the panel is not back after Float"
  groups+=(Dock Float)
  sleep 1
  read -r x y w h <<<"$(frame_rect "$panel")"
  ((x == 1700 && y == 300 && w <= pw && w >= pw - 1 && h <= ph && h >= ph - 1))
  check $? "scale 2, first Float: frame before Dock $before, after Float $x $y $w $h, expected 1700 300 and the size or one less"
  dock_float_case "scale 2, second Float" "$x $y $w $h"
}

case_across_monitors() {
  host_and_panel "host left, panel right" 40 60 1700 300
  host_and_panel "host right, panel left" 1320 60 300 200
}

case_off_screen() {
  local pw ph
  panel_size
  # Off the right and the bottom edge, 300 of the caption's pixels on the
  # right monitor (more than a third).
  put_panel "partly off-screen" 2260 824 && dock_float_case "partly off-screen, caption reachable" "2260 824 $pw $ph"
  # Above and left of the screen, the caption out of reach: onto the left
  # monitor, by the smallest move.
  move_frame "$host" 40 60
  put_panel "caption above the screen" -105 -79 && dock_float_case "caption above the screen" "0 0 $pw $ph"
}

case_hole() {
  local pw ph
  panel_size
  # The panel is put at 1400,800 while that is on the right monitor (window
  # managers keep a window the program moves off places on no monitor),
  # docked, and the right monitor is made smaller while it is docked. The
  # caption is then 32 rows below the right monitor's bottom (767) and 120
  # columns right of the left one: Float puts the panel up onto the right
  # monitor.
  put_panel "hole" 1400 800 || return 0
  local before
  before=$(frame_rect "$panel")
  dock || abort "hole: the panel is still managed after Dock"
  monitors_with_hole
  check $? "hole: the right monitor made 1024x768 while docked: $(monitor_list)"
  # The program learns of the new monitors from the X server's events, read
  # in its own time, as the window manager does; a Float pressed within
  # milliseconds of the change can meet the old monitors (it was seen once:
  # the panel left at 1400,800, then pulled onto the left monitor by openbox).
  # A person docks, changes monitors and then floats: wait as monitor_gone
  # does.
  sleep 1
  float || abort "hole: the panel is not back after Float"
  groups+=(Dock Float)
  settles_at 5 "1400 $((768 - ph)) $pw $ph"
  check $? "hole below the smaller monitor: frame before Dock $before, after Float $frame_now, expected 1400 $((768 - ph)) $pw $ph"
  # Monitors changed while the panel floats move nothing.
  before=$(frame_rect "$panel")
  # One request after the other in one xrandr run: a window manager that
  # met the screen without the right monitor would pull the panel over.
  xrandr --delmonitor R --setmonitor R 1280/340x1024/270+1280+0 none >/dev/null
  sleep 0.5
  [[ "$(frame_rect "$panel")" == "$before" ]]
  check $? "hole: the right monitor back to 1280x1024 while floating moves nothing: $(frame_rect "$panel"), was $before; monitors $(monitor_list)"
}

case_monitor_gone() {
  local pw ph
  panel_size
  move_frame "$host" 40 60
  put_panel "monitor gone" 1700 300 || return 0
  local before host_before
  before=$(frame_rect "$panel")
  host_before=$(frame_rect "$host")
  dock || abort "monitor gone: the panel is still managed after Dock"
  # The mode change while docked: the right monitor goes, the screen shrinks.
  xrandr --delmonitor R >/dev/null && xrandr --output VNC-0 --mode 1280x1024 >/dev/null
  check $? "monitor gone: xrandr removes the right monitor and sets 1280x1024: $(monitor_list)"
  sleep 1
  # The program moves nothing; a window manager may move the host to keep
  # it on the screen (icewm does), but it stays whole and on the screen.
  local hx hy hw hh bw bh
  read -r hx hy hw hh <<<"$(frame_rect "$host")"
  read -r _ _ bw bh <<<"$host_before"
  panel_is_docked && is_viewable "$host" && ((hw == bw && hh == bh && hx >= 0 && hy >= 0 && hx + hw <= 1280))
  check $? "monitor gone: while docked the panel stays docked and the host on the screen: host $(frame_rect "$host") (was $host_before)"
  float || abort "monitor gone: the panel is not back after Float"
  groups+=(Dock Float)
  settles_at 5 "$((1280 - pw)) 300 $pw $ph"
  check $? "monitor gone: frame before Dock $before, after Float $frame_now, expected $((1280 - pw)) 300 $pw $ph"
  # Float again with the numbers really got: it stays.
  dock || abort "monitor gone: the panel is still managed after the second Dock"
  float || abort "monitor gone: the panel is not back after the second Float"
  groups+=(Dock Float)
  settles_at 5 "$((1280 - pw)) 300 $pw $ph"
  check $? "monitor gone: a second Dock and Float keep $frame_now"
}

# The log holds "Memo1", then per command its name and three node lines, and
# nothing typed by Alt+Minus.
case_keys_and_log() {
  activate "$panel"
  timeout 10 xdotool key shift+Tab shift+Tab ctrl+End alt+minus
  sleep 0.3
  local text lines
  # No click: the keys above left the focus in the log.
  # shellcheck disable=SC2119
  text=$(copy_text_at)
  mapfile -t lines <<<"$text"
  local names=() line
  for line in "${lines[@]}"; do
    [[ $line == *"'s Address : "* ]] || names+=("$line")
  done
  local expected="Memo1 ${groups[*]}"
  [[ "${names[*]}" == "$expected" && ${#lines[@]} -eq $((1 + 4 * ${#groups[@]})) ]]
  check $? "log: Alt+Minus typed nothing, the log is the commands and their reports: $(printf '%q ' "${names[@]}")(${#lines[@]} lines; expected $expected)"
}

# Dock and Float with both windows on each monitor of two more layouts. A
# leading * makes a monitor the primary one. The layouts are set while the
# program runs: monitors that change while the panel floats move nothing
# until the user acts.
case_layouts() {
  local layout name geometry output
  for layout in "stacked, primary below;T 1280/340x1024/270+0+0 VNC-0;*B 1280/340x1024/270+0+1024 none" \
    "offset, primary right;L 1280/340x1024/270+0+0 VNC-0;*R 1280/340x1024/270+1280+300 none"; do
    xrandr --delmonitor L --delmonitor R >/dev/null 2>&1
    xrandr --delmonitor T --delmonitor B >/dev/null 2>&1
    local monitor monitors label
    IFS=';' read -r -a monitors <<<"$layout"
    label=${monitors[0]}
    for monitor in "${monitors[@]:1}"; do
      read -r name geometry output <<<"$monitor"
      xrandr --setmonitor "$name" "$geometry" "$output" >/dev/null || abort "layouts: xrandr cannot set $monitor"
    done
    sleep 0.5
    echo "monitors: layout $label: $(xrandr --listmonitors | tail -n +2 | awk '{ print $2, $3 }' | tr '\n' ' ')"
    local x y corner
    for corner in 0,0 0,1024 1280,300; do
      IFS=, read -r x y <<<"$corner"
      # Only the corners of this layout's monitors.
      [[ $(xrandr --listmonitors) == *"+$x+$y "* ]] || continue
      host_and_panel "$label, monitor at $x,$y" $((x + 40)) $((y + 60)) $((x + 300)) $((y + 200))
    done
  done
}

# ---------------------------------------------------------------- [main]

program=${1:?usage: docknodes_monitors.sh PROGRAM OUTPUT_DIR [mixed-scale]}
outdir=${2:?usage: docknodes_monitors.sh PROGRAM OUTPUT_DIR [mixed-scale]}
cases=(stacking each_monitor off_screen hole monitor_gone keys_and_log)
case ${3:-} in
  mixed-scale)
    export QT_SCREEN_SCALE_FACTORS="L=1;R=2"
    cases=(scale_two each_monitor across_monitors keys_and_log)
    ;;
  layouts)
    screen_size=2560x2048
    cases=(layouts keys_and_log)
    ;;
esac
e2e_set_name monitors
mkdir -p "$outdir"
{ command -v Xtigervnc >/dev/null && command -v xrandr >/dev/null; } ||
  abort "monitors: Xtigervnc or xrandr is missing (run scripts/install-deps.sh)"

export XSESSION_SERVER=tigervnc XSESSION_GEOMETRY=$screen_size
e2e_start_session
monitors_side_by_side || abort "monitors: xrandr cannot set two monitors"
echo "monitors: $(monitor_list)on a $screen_size screen"
start_program "$program" "$outdir/monitors-program.log"
wait_until 30 both_windows || abort "launch: windows did not appear: $(tail -n 5 "$outdir/monitors-program.log")"
read -r host panel <<<"$waited"
wait_until 10 is_viewable "$panel" || abort "launch: the panel is not viewable"
wait_until 10 is_viewable "$host" || abort "launch: the host is not viewable"

for case in "${cases[@]}"; do
  echo "monitors: case $case at ${SECONDS}s"
  "case_$case"
done
screenshot "$outdir/monitors-end.png"
e2e_finish
