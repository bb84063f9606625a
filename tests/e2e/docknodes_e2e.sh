#!/usr/bin/env bash
# End-to-end tests of docknodes under a real X server and window manager:
# what a person sees and does with the two windows, checked through X
# properties, the task bar, the clipboard and, for the self-drawn parts,
# pixels that say whether something is painted. The clicks aim at numbers
# from the program's own forms (app/*.form) and, for the docked panel's
# caption buttons, at the rectangles the program reports over AT-SPI.
#
# Usage: docknodes_e2e.sh PROGRAM OUTPUT_DIR SCENARIO
#   session          start state, task bar, minimise, log, Dock, resize while
#                    docked, Float, closing the panel, closing the host
#   close-docked     closing the host while the panel is docked exits with 0
#   minimise-after-float
#                    the panel that came back from the host still follows it
#                    into minimisation
#   drift            20 Dock/Float cycles leave the floating panel where it was
#   keyboard         Dock/Float cycles with the keyboard alone: the focus shows
#                    on the buttons docked as floating, and Float puts the
#                    panel back on its pre-Dock frame (also run scaled)
#   minimised-panel  the docked panel minimised by its caption button comes
#                    back as it was after the host's minimise and restore,
#                    and restored in a resized host it fills the host
#   wm-frame         the frame the program asks for is the one the window
#                    manager gives: Float after the docked panel was moved
#                    inside the host puts the floating frame on the docked
#                    numbers, size included; moved to the host's corner, the
#                    panel floats at the screen's corner 0,0; Dock and Float
#                    put it back on its frame
#   rtl              the docked frame right to left (E2E_LOCALE, Arabic
#                    unless set): caption buttons clicked where AT-SPI puts
#                    them, borders, the system menu from its icon and from
#                    Alt+Minus, keyboard Move and Size, Dock/Float exact
#   caption-font     the docked caption at 12, 16 and 20 pt fonts grows with
#                    them; a host dragged to 1x1 docked prints no painter
#                    warning
#   theme            in Qt's own light palette, then the dark and the
#                    high-contrast scheme of tests/data/themes given to the
#                    desktop's theme tool: faces, log and tree in the
#                    scheme's colours floating and docked, the log's and the
#                    docked caption's text legible, active and inactive
#                    (screenshots theme-<scheme>-floating.png, -docked.png,
#                    -docked-inactive.png)
#
# Every poll goes through wait_until (scripts/xsession.sh); the functions
# take what they look at as arguments and hand their findings back by
# printing. The windows of the running program (host, panel) and what was
# measured of them once (background colours, the docked panel's inset) are
# the script's state, set by launch and dock.
#
# Sections:
#   [Form layout]  the numbers of the two forms, read from app/*.form
#   [Steps]        starting, docking, floating, closing, reading the log
#   [Checks]       checks shared by several scenarios
#   [Scenarios]
#   [main]

set -uo pipefail

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/e2e_lib.sh
source "$e2e_dir/e2e_lib.sh"

# ---------------------------------------------------------------- [Form layout]

# Client coordinates of the panel's controls, from the program's own text
# forms: the clicks land in the middle of the buttons, the log is read from
# a point inside it, and the pixel probes are told where the tree and the
# log are.
host_form=$e2e_dir/../../app/Unit1.form
panel_form=$e2e_dir/../../app/Unit2.form

# read_form_layout: sets the layout variables below, or aborts naming the
# property the form lacks.
read_form_layout() {
  local numbers
  numbers=$(form_numbers "$host_form" Form1 ClientWidth ClientHeight) || abort "form layout: $host_form"
  host_client_size=$numbers
  numbers=$(form_numbers "$panel_form" Form2 ClientWidth ClientHeight) || abort "form layout: $panel_form"
  panel_client_size=$numbers
  local b1 b2 memo tree
  if ! b1=$(form_rect "$panel_form" Button1) || ! b2=$(form_rect "$panel_form" Button2) ||
    ! memo=$(form_rect "$panel_form" Memo1) || ! tree=$(form_rect "$panel_form" TreeView1); then
    abort "form layout: $panel_form"
  fi
  local b1x b1y b1w b1h b2x b2y b2w b2h mx my mw mh tx tw
  read -r b1x b1y b1w b1h <<<"$b1"
  read -r b2x b2y b2w b2h <<<"$b2"
  read -r mx my mw mh <<<"$memo"
  read -r tx _ tw _ <<<"$tree"
  dock_button_centre=($((b1x + b1w / 2)) $((b1y + b1h / 2)))
  float_button_centre=($((b2x + b2w / 2)) $((b2y + b2h / 2)))
  log_point=($((mx + 100)) $((my + 150)))
  # The row of the two buttons, left to right; a focus frame may reach a
  # few pixels beyond it.
  button_row_size=($((b2x + b2w - b1x)) "$b1h")
  # The pixel probes' view of the panel (pixels.py): the tree's left and
  # right edge, the log's left edge and last row, and a column below the log
  # right of the buttons with nothing in it down to the form's bottom.
  panel_probe_layout=("$tx" $((tx + tw)) "$mx" $((my + mh - 1)) $(((b2x + b2w + mx + mw) / 2)))
  # Background only: below the log, right of the buttons.
  panel_bg_point=("${panel_probe_layout[4]}" $(((my + mh + b2y) / 2)))
  readonly host_client_size panel_client_size dock_button_centre float_button_centre log_point \
    button_row_size panel_probe_layout panel_bg_point
}
readonly node_names=("First node" "Second node" "Third node")

# ---------------------------------------------------------------- [Steps]

host=
panel=
panel_bg=
host_bg=
docked_inset=
docked_native=
docked_home=


# start_and_wait <label> <log>: starts the program with its output in <log>
# and sets host and panel once both windows are managed and viewable.
start_and_wait() {
  start_program "$program" "$2"
  wait_until 30 both_windows ||
    abort "$1: windows did not appear (Form1 Form2: $waited); program log: $(tail -n 5 "$2")"
  read -r host panel <<<"$waited"
  if ! wait_until 10 is_viewable "$host" || ! wait_until 10 is_viewable "$panel"; then
    abort "$1: windows not viewable: host $(geometry "$host"), panel $(geometry "$panel")"
  fi
}

# launch [accessible]: a fresh X session and program, both windows managed
# and viewable; "accessible" also starts an accessibility bus (on the
# private session bus the script re-ran itself in) and the program on it.
launch() {
  e2e_start_session
  local log=$outdir/$scenario-program.log
  if [[ ${1-} == accessible ]]; then
    if [[ ! -x /usr/libexec/at-spi-bus-launcher ]] || ! "$e2e_python_atspi" -c 'import pyatspi' 2>/dev/null; then
      abort "launch: at-spi2-core or python3-pyatspi is missing (run scripts/install-deps.sh)"
    fi
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$outdir/$scenario-atspi-bus.log" 2>&1 &
    e2e_pids+=("$!")
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  fi
  start_and_wait launch "$log"
  echo "launch: host window $(printf 0x%x "$host"), panel window $(printf 0x%x "$panel")"
  # i3 stacks floating windows by focus: the host, shown last, covers the
  # panel until a person clicks the panel.
  [[ $(xsession_wm) == i3 ]] && activate "$panel"
  sample_backgrounds
}

# The background colours the pixel probes compare against, taken where no
# control is: below the panel's log right of its buttons, and the bottom
# right corner of the empty host (the floating panel may overlap the host
# elsewhere).
sample_backgrounds() {
  local shot=$xsession_home/sample.ppm w h
  window_ppm "$panel" "$shot"
  panel_bg=$(pixels color "$shot" "${panel_bg_point[@]}")
  window_ppm "$host" "$shot"
  read -r _ _ w h _ <<<"$(geometry "$host")"
  host_bg=$(pixels color "$shot" $((w - 5)) $((h - 5)))
}

# at_client <id> <dx> <dy>: root coordinates of a point in a window's client area.
at_client() {
  local x y
  read -r x y _ <<<"$(geometry "$1")"
  echo "$((x + $2)) $((y + $3))"
}

# at_docked <dx> <dy>: root coordinates of a point in the docked panel's
# client area, below its self-drawn caption and right of its border.
at_docked() {
  local ix iy
  read -r ix iy <<<"$docked_inset"
  at_client "$host" $(($1 + ix)) $(($2 + iy))
}

panel_is_docked() { ! managed_window Form2 >/dev/null; }

# floating_panel: prints the floating panel's window once it is managed and
# viewable.
floating_panel() {
  local id
  id=$(managed_window Form2) && is_viewable "$id" && echo "$id"
}

# inset_in <host> <panel background>: where the docked panel's client area
# starts inside the host ("x y"), from a screenshot; what went wrong when it
# cannot be found.
inset_in() {
  local shot=$xsession_home/docked.ppm
  window_ppm "$1" "$shot" && pixels inset "$shot" "$2" "${panel_probe_layout[@]}" 2>&1
}

# dock: clicks Dock on the floating panel and waits until the window manager
# no longer manages it.
dock() {
  local x y
  read -r x y <<<"$(at_client "$panel" "${dock_button_centre[@]}")"
  click_at "$x" "$y"
  wait_until 10 panel_is_docked || return 1
  [[ -n "$docked_inset" ]] && return 0
  wait_until 10 inset_in "$host" "$panel_bg" || abort "dock: cannot find the docked panel's client area: $waited"
  docked_inset=$waited
  echo "dock: the docked panel's client area starts at $docked_inset inside the host"
}

# float: clicks Float on the docked panel and waits until it is a managed,
# viewable window again (its X window may be a new one).
float() {
  local x y
  read -r x y <<<"$(at_docked "${float_button_centre[@]}")"
  click_at "$x" "$y"
  wait_until 10 floating_panel && panel=$waited
}

read_floating_log() {
  local x y
  read -r x y <<<"$(at_client "$panel" "${log_point[@]}")"
  copy_text_at "$x" "$y"
}

read_docked_log() {
  local x y
  read -r x y <<<"$(at_docked "${log_point[@]}")"
  copy_text_at "$x" "$y"
}

minimise_host() { timeout 10 xdotool windowminimize --sync "$host" >/dev/null 2>&1; }

# close_host: closes the host as a person would; returns the program's exit
# code (124: still running after 20 seconds).
close_host() {
  activate "$host"
  close_active_window
  # KWin takes its shortcuts some seconds after it starts: a close that
  # left the host as it was is asked for again, up to three times.
  local _
  for _ in 1 2 3; do
    wait_program_exit 5 && return 0
    [[ $(geometry "$host") == *IsViewable ]] || break
    activate "$host"
    close_active_window
  done
  wait_program_exit 20 && return 0
  # Tells a close that never reached the host from one that did not end
  # the program.
  echo "NOTE: close host: the program still runs after 20 s; active window $(active_window), host $host $(geometry "$host" | awk '{ print $5 }')"
  if command -v gdb >/dev/null && program_running; then
    echo "NOTE: where the program is:"
    timeout 30 gdb -batch -p "$(program_pid)" -ex 'thread apply all bt 12' 2>/dev/null | grep '^#\|^Thread' | head -n 60
  fi
  return 124
}

# ---------------------------------------------------------------- [Checks]

# check_log <label> <text> <group...>: the log must be "Memo1" followed, for
# each group, by its name and one address line per node in tree order; the
# nodes keep their addresses across groups because they are never recreated.
check_log() {
  local label=$1 text=$2
  shift 2
  local -a lines problems=()
  mapfile -t lines <<<"$text"
  local expected=$((1 + 4 * $#))
  [[ ${#lines[@]} -eq $expected ]] || problems+=("${#lines[@]} lines, expected $expected")
  [[ "${lines[0]-}" == "Memo1" ]] || problems+=("line 1 is '${lines[0]-}'")
  local i=1 group name re addresses first_addresses=
  for group in "$@"; do
    [[ "${lines[i]-}" == "$group" ]] || problems+=("line $((i + 1)) is '${lines[i]-}', expected '$group'")
    i=$((i + 1))
    addresses=
    for name in "${node_names[@]}"; do
      re="^${name}'s Address : "$'\t'"0x([0-9A-F]{8,})\$"
      if [[ "${lines[i]-}" =~ $re ]]; then
        addresses+="${BASH_REMATCH[1]} "
      else
        problems+=("line $((i + 1)) is '${lines[i]-}', expected \"$name's Address : <TAB>0x<hex>\"")
      fi
      i=$((i + 1))
    done
    if [[ -z "$first_addresses" ]]; then
      first_addresses=$addresses
      [[ $(tr ' ' '\n' <<<"$addresses" | sort -u | grep -c .) -eq 3 ]] ||
        problems+=("the three nodes do not have three different addresses: $addresses")
    elif [[ "$addresses" != "$first_addresses" ]]; then
      problems+=("$group group lists $addresses but the first group listed $first_addresses")
    fi
  done
  local shown
  if [[ ${#lines[@]} -le 13 ]]; then
    shown=$(printf '%s|' "${lines[@]}" | sed 's/\t/<TAB>/g')
  else
    shown="${#lines[@]} lines, addresses $first_addresses"
  fi
  if [[ ${#problems[@]} -eq 0 ]]; then
    pass "$label: log reads $shown"
  else
    fail "$label: $(printf '%s; ' "${problems[@]}")log reads $shown"
  fi
}

# check_owned_floating <label>: the floating panel's relation to the host as
# the window manager sees it: owned by the host, no task-bar entry, above it.
check_owned_floating() {
  local label=$1 owner
  owner=$(transient_for "$panel")
  [[ "$owner" == "$host" ]]
  check $? "$label: panel WM_TRANSIENT_FOR=$(printf 0x%x "${owner:-0}"), host is $(printf 0x%x "$host")"

  wait_until 5 has_skip_taskbar "$panel"
  check $? "$label: panel _NET_WM_STATE has _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state "$panel")"

  ! has_skip_taskbar "$host"
  check $? "$label: host _NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state "$host")"

  # Only icewm runs a task bar in this session; under openbox and xfwm4 the
  # _NET_WM_STATE checks above are what a task bar would go by.
  if [[ $(xsession_wm) == icewm ]]; then
    wait_until 5 taskbar_shows_one
    check $? "$label: icewm's task bar shows $waited button(s), expected 1"
  else
    echo "NOTE: $label: no task bar under $(xsession_wm), its button count is checked under icewm"
  fi

  local -a stacking
  mapfile -t stacking < <(client_list _NET_CLIENT_LIST_STACKING)
  local p h
  p=$(index_in "$panel" "${stacking[@]}")
  h=$(index_in "$host" "${stacking[@]}")
  [[ $p -gt $h && $h -ge 0 ]]
  check $? "$label: panel above host in _NET_CLIENT_LIST_STACKING (bottom to top: panel at $p, host at $h)"
}

# taskbar_shows_one: prints how many buttons icewm's task bar shows.
taskbar_shows_one() {
  local buttons
  buttons=$(taskbar_buttons)
  echo "$buttons"
  [[ $buttons == 1 ]]
}

# frame_is <id> <rectangle>: prints the window's frame rectangle; 0 when it
# is the one given.
frame_is() {
  local now
  now=$(frame_rect "$1")
  echo "$now"
  [[ "$now" == "$2" ]]
}

# check_minimise_follows <label>: minimising the host hides its panel and
# restoring it brings the panel back.
check_minimise_follows() {
  local label=$1 frame_before
  frame_before=$(frame_rect "$panel")
  minimise_host
  wait_until 10 is_not_viewable "$panel"
  check $? "$label: host minimised ($(geometry "$host" | awk '{print $5}')), panel map state $(geometry "$panel" | awk '{print $5}'), expected not viewable"
  activate "$host"
  wait_until 10 is_viewable "$panel"
  if check $? "$label: host restored ($(geometry "$host" | awk '{print $5}')), panel map state $(geometry "$panel" | awk '{print $5}'), expected IsViewable"; then
    wait_until 5 frame_is "$panel" "$frame_before"
    check $? "$label: panel came back at frame rectangle $waited, before minimising $frame_before"
  fi
  # A panel left hidden would block every later step, so it is brought back
  # through the window manager; the failure above has been counted already.
  if is_not_viewable "$panel"; then
    activate "$panel"
    wait_until 5 is_viewable "$panel"
  fi
}

# check_docked <label>: the panel is no top-level window any more: the window
# manager does not manage it, and any X window it still has lives inside the
# host, but for the one window it floats in, which is kept unmapped while
# the panel is docked (so that Float shows the same window again).
check_docked() {
  local label=$1 managed id stray=() native=() kept=() state
  managed=$(managed_window Form2)
  [[ -z "$managed" ]]
  check $? "$label: window manager manages no Form2 window (_NET_CLIENT_LIST: $(xprop -root _NET_CLIENT_LIST | cut -d'#' -f2))"
  for id in $(windows_named Form2); do
    state=$(geometry "$id" | awk '{print $5}')
    # Captured first: with pipefail, "ancestors | grep -q" is false when grep
    # has matched and gone before ancestors writes its next line.
    if [[ $'\n'$(ancestors "$id")$'\n' == *$'\n'"$host"$'\n'* ]]; then
      native+=("$id")
    elif [[ $state == IsUnMapped && ${#kept[@]} -eq 0 ]]; then
      kept+=("$id")
    else
      stray+=("$(printf 0x%x "$id") ($state, parents: $(ancestors "$id" | xargs printf '0x%x ' ))")
    fi
  done
  [[ ${#stray[@]} -eq 0 ]]
  check $? "$label: X windows named Form2 outside the host besides one kept unmapped (${#kept[@]}): ${stray[*]:-none}; inside the host: ${#native[@]}"
  docked_native=${native[0]-}
}

# check_log_stretches <label>: the docked panel is narrower or wider than
# the floating one, and its log, anchored left and right, must stretch with
# it rather than slide under the tree.
check_log_stretches() {
  local shot=$xsession_home/layout.ppm result ix iy
  read -r ix iy <<<"$docked_inset"
  window_ppm "$host" "$shot"
  result=$(pixels gap "$shot" "$panel_bg" "$ix" "$iy" "${panel_probe_layout[@]}")
  check $? "$1: log keeps its left edge at x=${panel_probe_layout[2]} right of the tree: $result"
}

# on_screen <rectangle>: the rectangle lies inside the 1280x1024 screen.
on_screen() { awk '{ exit !($1 >= 0 && $2 >= 0 && $1 + $3 <= 1280 && $2 + $4 <= 1024) }' <<<"$1"; }

# covers_host <host> <host background> <top>: prints what the pixels show of
# the docked panel filling the host; 0 when it does.
covers_host() {
  local shot=$xsession_home/resized.ppm
  window_ppm "$1" "$shot" && pixels covers "$shot" "$2" "$3"
}

# panel_hidden <panel>: its window is unmapped and no window manager
# manages a Form2.
panel_hidden() { is_not_viewable "$1" && panel_is_docked; }

# ---------------------------------------------------------------- [Scenarios]

scenario_session() {
  launch

  # 1. Start: panel mapped first, in front, both at their form sizes.
  local -a mapped
  mapfile -t mapped < <(client_list _NET_CLIENT_LIST)
  local p h
  p=$(index_in "$panel" "${mapped[@]}")
  h=$(index_in "$host" "${mapped[@]}")
  [[ $p -ge 0 && $p -lt $h ]]
  check $? "start: panel mapped before host (_NET_CLIENT_LIST order: panel at $p, host at $h)"
  local hg pg
  hg=$(geometry "$host" | awk '{print $3, $4}')
  pg=$(geometry "$panel" | awk '{print $3, $4}')
  [[ "$hg" == "$host_client_size" && "$pg" == "$panel_client_size" ]]
  check $? "start: client sizes host $hg (expected $host_client_size), panel $pg (expected $panel_client_size)"
  # The stored Left and Top of 0 do not place the windows: the window
  # manager chooses the first place of each. Both must be on the screen.
  local hf pf
  hf=$(frame_rect "$host")
  pf=$(frame_rect "$panel")
  on_screen "$hf" && on_screen "$pf"
  check $? "start: frames on the screen, placed by the window manager (host $hf, panel $pf)"

  # The start-up thread has ended by the time the windows are up: every
  # other thread left is one of the toolkit's own, which it names.
  local threads pid
  pid=$(program_pid)
  threads=$(cat /proc/"$pid"/task/*/comm 2>/dev/null | sort | uniq -c | tr -s ' ' | paste -sd,)
  local own
  own=$(basename "$program" | cut -c1-15)
  [[ $(grep -cxF "$own" /proc/"$pid"/task/*/comm 2>/dev/null | awk -F: '{ n += $2 } END { print n }') == 1 ]]
  check $? "start: one thread of the program's own left after start-up (threads:${threads})"

  # The host's client area draws into the host's own X window: the program
  # makes no X window inside it (the toolkit's 1x1 user-time window aside).
  local inside
  inside=$(xwininfo -children -id "$host" 2>/dev/null | awk '/^ +0x/ && !/User Time Window/ { printf "%s%s %s", sep, $1, $2; sep = ", " }')
  [[ -z "$inside" ]]
  check $? "start: no X window of the program's inside the host's (${inside:-none})"

  # 2. Only the host has a task-bar entry, with the program's icon.
  check_owned_floating "start"
  local icon
  icon=$(icon_summary "$host")
  [[ -n "$icon" ]]
  check $? "start: host _NET_WM_ICON ${icon:-not set}"
  screenshot "$outdir/start.png"

  # The panel's keyboard focus is in the log: activating the panel and
  # copying without a click reads the log.
  activate "$panel"
  local text
  text=$(copy_text_at)
  [[ "$text" == "Memo1" ]]
  check $? "start: keys typed into the activated panel reach Memo1 (copied '$text')"

  # 4. The log through the clipboard.
  text=$(read_floating_log)
  [[ "$text" == "Memo1" ]]
  check $? "start: log copied through the clipboard reads '$text'"

  # 3. Minimise and restore.
  check_minimise_follows "minimise"
  local frame_before panel_before_dock=$panel
  frame_before=$(frame_rect "$panel")

  # 5. Dock.
  dock || abort "dock: panel still managed after clicking Dock: $(geometry "$panel")"
  check_docked "dock"
  text=$(read_docked_log)
  check_log "dock" "$text" Dock
  screenshot "$outdir/dock.png"
  check_log_stretches "dock"

  # The docked panel follows the host's size. Its own X window, if it has
  # one, says so directly; the pixels say so either way.
  local size="560 640"
  timeout 10 xdotool windowsize --sync "$host" "${size% *}" "${size#* }" >/dev/null 2>&1
  wait_until 10 covers_host "$host" "$host_bg" "${docked_inset#* }"
  check $? "dock: host resized to $(geometry "$host" | awk '{print $3 "x" $4}'): $waited"
  if [[ -n "$docked_native" ]]; then
    local child_geometry expected
    child_geometry=$(geometry "$docked_native")
    expected="$(geometry "$host" | awk '{print $1, $2, $3, $4}')"
    [[ "$child_geometry" == "$expected"* ]]
    check $? "dock: the panel's own X window $(printf 0x%x "$docked_native") is at $child_geometry, host client area at $expected"
  fi
  check_log_stretches "dock, host resized"
  timeout 10 xdotool windowsize --sync "$host" "${host_client_size% *}" "${host_client_size#* }" >/dev/null 2>&1

  # 6. Float: an owned top-level window again, exactly where it was.
  float || abort "float: panel not a managed, viewable window after clicking Float"
  check_owned_floating "float"
  wait_until 5 frame_is "$panel" "$frame_before"
  check $? "float: frame rectangle $waited, before Dock $frame_before"
  [[ "$panel" == "$panel_before_dock" ]]
  check $? "float: the panel floats in the X window it had before Dock ($(printf 0x%x "$panel"), before $(printf 0x%x "$panel_before_dock"))"
  text=$(read_floating_log)
  check_log "float" "$text" Dock Float
  screenshot "$outdir/float.png"

  # 7. Closing the panel hides it; the program goes on without it, and
  # restoring the host does not bring it back.
  activate "$panel"
  close_active_window
  wait_until 10 panel_hidden "$panel"
  check $? "close panel: panel map state $(geometry "$panel" | awk '{print $5}'), managed: $(managed_window Form2 || echo no)"
  minimise_host
  activate "$host"
  wait_until 10 is_viewable "$host"
  ! managed_window Form2 >/dev/null && is_not_viewable "$panel"
  check $? "close panel: after minimising and restoring the host the panel is still hidden ($(geometry "$panel" | awk '{print $5}'))"
  program_running
  check $? "close panel: program still running"

  # 8. Closing the host ends the program.
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host while floating: exit status $status"
}

scenario_close_docked() {
  launch
  dock
  check $? "dock: panel left the window manager's client list after clicking Dock"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host while docked: exit status $status"
}

# may_minimise <id>: the window manager offers to minimise the window
# (_NET_WM_ACTION_MINIMIZE among its _NET_WM_ALLOWED_ACTIONS).
may_minimise() { [[ $(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null) == *_NET_WM_ACTION_MINIMIZE* ]]; }

scenario_minimise_after_float() {
  launch
  # The panel's minimise button (the window manager's allowed actions
  # name it) is still there after Dock/Float where it was at start: KWin
  # takes it from a utility window whose owner shows.
  local minimisable=no
  wait_until 5 may_minimise "$panel" && minimisable=yes
  dock || abort "dock: panel still managed after clicking Dock"
  float || abort "float: panel not managed and viewable after clicking Float"
  if [[ $minimisable == yes ]]; then
    wait_until 5 may_minimise "$panel"
    check $? "minimise after Dock/Float: the window manager still offers to minimise the panel ($(xprop -id "$panel" _NET_WM_ALLOWED_ACTIONS 2>/dev/null))"
  else
    echo "NOTE: $(xsession_wm) offers no minimise for the panel at start (_NET_WM_ALLOWED_ACTIONS), nothing to keep"
  fi
  check_minimise_follows "minimise after Dock/Float"
  local owner
  owner=$(transient_for "$panel")
  [[ "$owner" == "$host" ]]
  check $? "minimise after Dock/Float: panel WM_TRANSIENT_FOR=$(printf 0x%x "${owner:-0}"), host is $(printf 0x%x "$host")"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host: exit status $status"
}

scenario_drift() {
  local cycles=${E2E_CYCLES:-20}
  launch
  local frame_before
  frame_before=$(frame_rect "$panel")
  local i groups=()
  for ((i = 1; i <= cycles; i++)); do
    dock || abort "cycle $i: panel still managed after clicking Dock"
    float || abort "cycle $i: panel not managed and viewable after clicking Float"
    groups+=(Dock Float)
    # Waiting for the place settles the window before the next click; a
    # panel that never gets there is reported after the loop.
    wait_until 3 frame_is "$panel" "$frame_before" || echo "drift: after cycle $i the frame rectangle is $waited"
  done
  local frame_now
  frame_now=$(frame_is "$panel" "$frame_before")
  check $? "drift: frame rectangle after $cycles Dock/Float cycles $frame_now, before the first Dock $frame_before"
  check_log "drift" "$(read_floating_log)" "${groups[@]}"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host after the cycles: exit status $status"
}

# The screen's device pixels per toolkit pixel for this run, from the same
# settings the program reads (a font DPI other than 96 scales too).
device_scale() {
  awk -v s="${QT_SCALE_FACTOR:-1}" -v d="${QT_FONT_DPI:-96}" 'BEGIN { printf "%.4f", s * d / 96 }'
}

# key <keys...>: typed into whatever window has the keyboard focus.
key() { timeout 10 xdotool key "$@"; }

# changed_box <a> <b>: the bounding box (WxH+X+Y) of the pixels that differ
# between two screenshots of one window, or nothing when none does.
changed_box() {
  local box
  box=$(convert "$1" "$2" -compose difference -composite -colorspace gray -threshold 0 \
    -format '%@' info: 2>/dev/null)
  # An image with nothing to trim reports its whole size at +0+0 when it is
  # all black: tell that case apart by the count of differing pixels.
  [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]] && return 0
  echo "$box"
}

# settled_picture <id> <file>: captures the window; 0 when the capture is
# the same as the file's, else the file becomes the new capture. Polled, it
# waits until the window stops changing.
settled_picture() {
  local next=$2.next.png
  import -window "$1" "$next" 2>/dev/null || return 1
  if [[ -f "$2" ]] && [[ $(compare -metric AE "$2" "$next" null: 2>&1) == 0 ]]; then
    return 0
  fi
  mv "$next" "$2"
  return 1
}

# picture_changed <id> <before> <after>: captures the window as <after>;
# prints the box that differs from <before>, 0 when there is one.
# picture_same: the same, 0 when nothing differs.
picture_changed() {
  import -window "$1" "$3" 2>/dev/null || return 1
  local box
  box=$(changed_box "$2" "$3")
  echo "$box"
  [[ -n $box ]]
}

picture_same() {
  import -window "$1" "$3" 2>/dev/null || return 1
  local box
  box=$(changed_box "$2" "$3")
  echo "$box"
  [[ -z $box ]]
}

# check_focus_on_buttons <label> <window>: with the focus on Dock, Tab moves
# it to Float, and what changes in the window is the row of the two buttons
# and nothing else; Shift+Tab brings the first picture back.
check_focus_on_buttons() {
  local label=$1 id=$2 scale a=$xsession_home/focus-dock.png b=$xsession_home/focus-float.png box
  scale=$(device_scale)
  rm -f "$a"
  sleep 0.2
  wait_until 5 settled_picture "$id" "$a"
  key Tab
  wait_until 5 picture_changed "$id" "$a" "$b"
  sleep 0.2
  import -window "$id" "$b"
  box=$(changed_box "$a" "$b")
  cp "$a" "$outdir/$label-focus-dock.png"
  cp "$b" "$outdir/$label-focus-float.png"
  local w h
  IFS='x+' read -r w h _ _ <<<"${box:-0x0+0+0}"
  # The buttons' row in the form's own pixels; a focus frame may reach a few
  # pixels beyond it.
  local row_w=$((button_row_size[0] + 11)) row_h=$((button_row_size[1] + 10))
  awk -v w="$w" -v h="$h" -v s="$scale" -v rw="$row_w" -v rh="$row_h" 'BEGIN { exit !(w > 0 && h > 0 && w <= rw * s && h <= rh * s) }'
  check $? "$label: Tab from Dock to Float changes the window within the button row only: changed box ${box:-none} (at most ${row_w}x${row_h} at scale $scale)"
  key shift+Tab
  wait_until 5 picture_same "$id" "$a" "$b"
  check $? "$label: Shift+Tab gives the focus back to Dock: changed box against the first picture $(changed_box "$a" "$b")"
}

scenario_keyboard() {
  local cycles=${E2E_CYCLES:-5}
  launch
  activate "$panel"
  local frame_before
  frame_before=$(frame_rect "$panel")
  echo "keyboard: frame before Dock $frame_before at scale $(device_scale)"
  # The log has the focus first (tab order log, Dock, Float, tree).
  key Tab
  check_focus_on_buttons "floating" "$panel"
  local i groups=()
  for ((i = 1; i <= cycles; i++)); do
    key space
    wait_until 10 panel_is_docked || abort "cycle $i: panel still managed after Space on Dock"
    [[ $i == 1 ]] && check_focus_on_buttons "docked" "$host"
    key Tab space
    wait_until 10 floating_panel || abort "cycle $i: panel not managed and viewable after Space on Float"
    panel=$waited
    groups+=(Dock Float)
    wait_until 5 frame_is "$panel" "$frame_before"
    check $? "keyboard: after Float $i the frame rectangle is $waited, before Dock $frame_before"
    # Float keeps the focus on Float; Shift+Tab goes back to Dock.
    key shift+Tab
  done
  # From Dock, Shift+Tab reaches the log.
  key shift+Tab
  check_log "keyboard" "$(copy_text_at)" "${groups[@]}"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host after the keyboard cycles: exit status $status"
}

# caption_middle <top>: the middle row of the docked panel's caption when
# the panel's frame starts at row <top> of the host.
caption_middle() {
  local ix iy
  read -r ix iy <<<"$docked_inset"
  echo $(($1 + (ix + iy) / 2))
}

# caption_button <name>: "x y" of the middle of the docked panel's caption
# button with that name (Minimize, Restore, ...), where the program reports
# it over AT-SPI.
caption_button() {
  local x y w h
  read -r x y w h < <("$e2e_python_atspi" "$e2e_dir/atspi_rect.py" "$1") || return 1
  [[ -n $h ]] || return 1
  echo "$((x + w / 2)) $((y + h / 2))"
}

# click_caption_button <name>: clicks the docked panel's caption button of
# that name.
click_caption_button() {
  wait_until 5 caption_button "$1" || { echo "no caption button $1 over AT-SPI"; return 1; }
  local x y
  read -r x y <<<"$waited"
  click_at "$x" "$y"
}

# Out of the way of every window, so that no hover look is captured.
pointer_away() { timeout 10 xdotool mousemove --sync 1279 300; }

# capture_host <host> <name>: the host's client area as <name>.png in the
# output directory, the pointer out of the way first.
capture_host() {
  pointer_away
  import -window "$1" "$outdir/$2.png"
}

# differing <a> <b>: how many pixels two captures in the output directory
# differ in (compare writes the count to stderr and exits 1 when they differ).
differing() { compare -metric AE "$outdir/$1.png" "$outdir/$2.png" null: 2>&1; }

# host_as_before <host> <before> <now>: captures the host as <now>; prints
# how many pixels differ from <before>, 0 when none does.
host_as_before() {
  local diff
  capture_host "$1" "$3"
  diff=$(differing "$2" "$3")
  echo "$diff"
  [[ $diff == 0 ]]
}

# caption_as <host> <width> <height> <reference>: captures the host's top
# <height> rows as docked-anew-caption.png; prints how many pixels differ
# from the reference capture, 0 when none does.
caption_as() {
  capture_host "$1" docked-anew-in-resized-host
  convert "$outdir/docked-anew-in-resized-host.png" -crop "${2}x${3}+0+0" +repage "$outdir/docked-anew-caption.png"
  local diff
  diff=$(differing "$4" docked-anew-caption)
  echo "$diff"
  [[ $diff == 0 ]]
}

# host_pixel <host> <x> <y>: the colour of a pixel of the host's client area.
host_pixel() {
  local shot=$xsession_home/probe.ppm
  window_ppm "$1" "$shot" && pixels color "$shot" "$2" "$3"
}

# painted_at <host> <background> <x> <y>: something is painted there.
# bare_at: the background shows there.
painted_at() {
  local colour
  colour=$(host_pixel "$1" "$3" "$4") && [[ $colour != "$2" ]]
}

bare_at() {
  local colour
  colour=$(host_pixel "$1" "$3" "$4") && [[ $colour == "$2" ]]
}

# moved_away <host> <background> <x> <y> <to x> <to y>: the background shows
# at the first point and something is painted at the second.
moved_away() { bare_at "$1" "$2" "$3" "$4" && painted_at "$1" "$2" "$5" "$6"; }

# The minimised docked panel: (a) it comes back as it was after the host's
# minimise and restore; (b) restored in a resized host, it fills the host:
# its caption rows are those of a panel docked anew in that host.
scenario_minimised_panel() {
  launch accessible
  dock || abort "dock: panel still managed after clicking Dock"
  local w h iy
  read -r _ _ w h _ <<<"$(geometry "$host")"
  read -r _ iy <<<"$docked_inset"
  local bar_height=$((iy + ${docked_inset% *}))

  # (a) Minimise the panel with its caption button (third from the right).
  click_caption_button Minimize || abort "minimise panel: no minimise button on the docked caption"
  wait_until 10 bare_at "$host" "$host_bg" $((w / 2)) "$(caption_middle 0)"
  check $? "minimise panel: the caption left the top of the host"
  capture_host "$host" minimised-panel
  minimise_host
  wait_until 10 is_not_viewable "$host"
  check $? "minimise host: host map state $(geometry "$host" | awk '{print $5}')"
  activate "$host"
  wait_until 10 is_viewable "$host"
  check $? "restore host: host map state $(geometry "$host" | awk '{print $5}')"
  wait_until 5 host_as_before "$host" minimised-panel minimised-panel-after-host-restore
  check $? "restore host: the host's client area with the minimised panel differs from before the host's minimise in $waited pixels (minimised-panel.png, minimised-panel-after-host-restore.png)"

  # (b) Resize the host with the panel minimised, then restore the panel
  # with the caption's restore button (third from the right when minimised).
  # Still tall enough to show the Float button, which the re-fill below clicks.
  local small_w=$((w - 90)) small_h=$((h - 40))
  timeout 10 xdotool windowsize --sync "$host" "$small_w" "$small_h" >/dev/null 2>&1
  read -r _ _ w h _ <<<"$(geometry "$host")"
  [[ "$w $h" == "$small_w $small_h" ]]
  check $? "resize host: client area ${w}x${h}, asked for ${small_w}x${small_h}"
  capture_host "$host" minimised-panel-resized-host
  click_caption_button Restore || abort "restore panel: no restore button on the minimised caption"
  wait_until 10 painted_at "$host" "$host_bg" $((w / 2)) "$(caption_middle 0)"
  check $? "restore panel: the caption is back at the top of the host"
  capture_host "$host" restored-in-resized-host
  convert "$outdir/restored-in-resized-host.png" -crop "${w}x${iy}+0+0" +repage "$outdir/restored-caption.png"

  # A re-fill: Float, and Dock again in the resized host.
  float || abort "float: panel not a managed, viewable window after clicking Float"
  dock || abort "dock again: panel still managed after clicking Dock"
  wait_until 5 caption_as "$host" "$w" "$iy" restored-caption
  check $? "restore panel in a ${w}x${h} host: its caption rows differ from those of the panel docked anew there in $waited pixels (restored-caption.png, docked-anew-caption.png)"

  # A minimised panel moves by its caption and stays there through the
  # host's minimise and restore.
  click_caption_button Minimize || abort "minimise panel again: no minimise button on the docked caption"
  local bottom=$((h - bar_height)) moved_top=$((h - bar_height - 200)) x y
  read -r x y <<<"$(at_client "$host" 60 "$(caption_middle "$bottom")")"
  timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x + 50)) $((y - 100)) \
    mousemove --sync $((x + 100)) $((y - 200)) mouseup 1
  wait_until 10 moved_away "$host" "$host_bg" 60 "$(caption_middle "$bottom")" 160 "$(caption_middle "$moved_top")"
  check $? "drag minimised caption: the bar left the bottom of the host for 100,-200 from there"
  capture_host "$host" moved-minimised-panel
  minimise_host
  wait_until 10 is_not_viewable "$host"
  activate "$host"
  wait_until 10 is_viewable "$host"
  wait_until 5 host_as_before "$host" moved-minimised-panel moved-minimised-panel-after-host-restore
  check $? "restore host: the moved minimised panel's host differs from before the host's minimise in $waited pixels (moved-minimised-panel.png, moved-minimised-panel-after-host-restore.png)"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host: exit status $status"
}

# ---------------------------------------------------------------- [Frames]

# drag_docked_caption <grab> <dx> <dy>: drags the docked panel by its
# caption, from <grab> pixels right of its left edge, by dx,dy (in two
# steps, so that the frame sees a move); the docked panel's client area
# moves with it. Two drags in a row grab at different places: the second
# press would otherwise be a double click (and xdotool's --sync would wait
# for a move to where the pointer already is).
drag_docked_caption() {
  local x y ix iy hx hy dx dy grab=$1
  shift
  read -r ix iy <<<"$docked_inset"
  read -r hx hy <<<"$docked_home"
  dx=$((ix - hx + grab))
  # The caption's middle row, from the inset of the panel filling the host.
  dy=$((iy - hy + (hx + hy) / 2))
  read -r x y <<<"$(at_client "$host" "$dx" "$dy")"
  timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x + $1 / 2)) $((y + $2 / 2)) \
    mousemove --sync $((x + $1)) $((y + $2)) mouseup 1 || return 1
  docked_inset="$((ix + $1)) $((iy + $2))"
}

scenario_wm_frame() {
  launch
  local start hw hh
  wait_until 10 frame_rect_known "$panel"
  start=$(frame_rect "$panel")
  check $? "start: the panel's frame is known: $start"
  read -r _ _ hw hh _ <<<"$(geometry "$host")"

  # Dock, move the docked panel by 40,30 inside the host, Float: the frame
  # is the docked panel's numbers (its place in the host, its size there).
  dock || abort "dock: panel still managed after clicking Dock"
  docked_home=$docked_inset
  drag_docked_caption 60 40 30 || abort "drag: xdotool failed"
  float || abort "float: panel not a managed, viewable window after clicking Float"
  wait_until 5 frame_is "$panel" "40 30 $hw $hh"
  check $? "float after a docked move by 40,30: frame $waited, asked for 40 30 $hw $hh"
  docked_inset=$docked_home

  # Docked again it fills the host; moved to the host's corner, it floats at
  # the screen's corner (i3 centres a floating window mapped at 0,0).
  activate "$panel"
  dock || abort "dock again: panel still managed after clicking Dock"
  drag_docked_caption 60 20 20 || abort "drag: xdotool failed"
  drag_docked_caption 120 -20 -20 || abort "drag: xdotool failed"
  float || abort "float: panel not a managed, viewable window after clicking Float"
  wait_until 5 frame_is "$panel" "0 0 $hw $hh"
  check $? "float after a docked move to the host's corner: frame $waited, asked for 0 0 $hw $hh"
  docked_inset=$docked_home

  # Dock and Float put it back where it floated.
  local before
  before=$(frame_rect "$panel")
  activate "$panel"
  dock || abort "dock: panel still managed after clicking Dock"
  float || abort "float: panel not a managed, viewable window after clicking Float"
  wait_until 5 frame_is "$panel" "$before"
  check $? "dock and float: frame $waited, was $before"
  screenshot "$outdir/wm-frame.png"
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host: exit status $status"
}

frame_rect_known() { [[ $(frame_rect "$1") != no-frame-extents ]]; }

# ---------------------------------------------------------------- [Right to left]

# frame_parts: the docked frame's parts over AT-SPI, one a line
# (atspi_frame.py): "frame X Y W H", "bar ...", "button I X Y W H NAME",
# "menu ..." while a menu shows.
frame_parts() { "$e2e_python_atspi" "$e2e_dir/atspi_frame.py"; }
frame_box() { frame_parts | awk '$1 == "frame" { print $2, $3, $4, $5 }'; }
bar_box() { frame_parts | awk '$1 == "bar" { print $2, $3, $4, $5 }'; }
button_box() { frame_parts | awk -v i="$1" '$1 == "button" && $2 == i { print $3, $4, $5, $6 }'; }
button_count() { frame_parts | awk '$1 == "button"' | wc -l; }
# menu_box: the program's popup menu that shows, "x y w h": its viewable
# override-redirect window (AT-SPI does not list a popup inside the
# application).
menu_box() {
  local id x y w h
  for id in $(xdotool search --onlyvisible --class docknodes 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
      read -r x y w h _ <<<"$(geometry "$id")"
      echo "$x $y $w $h"
      return 0
    fi
  done
  return 1
}
frame_is_box() { local f; f=$(frame_box); echo "$f"; [[ $f == "$1" ]]; }
# frame_width_is <width>: prints the frame's box; 0 when it is that wide.
frame_width_is() { local f; f=$(frame_box); echo "$f"; [[ $(awk '{ print $3 }' <<<"$f") == "$1" ]]; }
no_menu() { ! menu_box >/dev/null; }
# frame_lower_than <height>: prints the frame's box; 0 when it is less high.
frame_lower_than() { local f; f=$(frame_box); echo "$f"; [[ -n $f && $(awk '{ print $4 }' <<<"$f") -lt $1 ]]; }

# click_box <x y w h>: clicks the middle of a box.
click_box() {
  local x y w h
  read -r x y w h <<<"$1"
  click_at $((x + w / 2)) $((y + h / 2))
}

# host_box: the host's client area in screen coordinates.
host_box() {
  local x y w h
  read -r x y w h _ <<<"$(geometry "$host")"
  echo "$x $y $w $h"
}

# The docked frame right to left (the scenario runs the program in
# E2E_LOCALE, Arabic unless told otherwise): the caption mirrored, each
# button clicked at the rectangle AT-SPI reports does what it shows, the
# borders size by what they are dragged, the system menu opens under its
# icon from the icon and from Alt+Minus, keyboard Move and Size go the way
# the arrows point, Dock/Float exact. The numbers land in the log as "rtl:".
scenario_rtl() {
  export E2E_LOCALE=${E2E_LOCALE:-ar_EG.UTF-8}
  launch accessible
  local before after
  before=$(frame_rect "$panel")
  dock || abort "dock: panel still managed after clicking Dock"
  float || abort "float: panel not a managed, viewable window after clicking Float"
  after=$(frame_rect "$panel")
  [[ $after == "$before" ]]
  check $? "Dock/Float in $E2E_LOCALE: the panel's frame before Dock $before, after Float $after"
  dock || abort "dock again: panel still managed after clicking Dock"
  wait_until 10 frame_parts >/dev/null ||
    abort "no docked title bar over AT-SPI: $("$e2e_python_atspi" "$e2e_dir/atspi_frame.py" --dump 2>&1 | head -n 40)"
  frame_parts | sed 's/^/rtl: docked /'
  capture_host "$host" rtl-docked

  # Mirrored: the system-menu icon (the first part) right of every button.
  local icon count i box
  icon=$(button_box 0)
  count=$(button_count)
  [[ $count == 4 ]]
  check $? "docked caption shows the icon and three buttons over AT-SPI: $count parts"
  for ((i = 1; i < count; i++)); do
    box=$(button_box "$i")
    awk -v b="$box" -v ic="$icon" 'BEGIN { split(b, p, " "); split(ic, q, " "); exit !(p[1] + p[3] <= q[1]) }'
    check $? "button $i ($box) lies left of the icon ($icon)"
  done

  local normal hx hy hw hh
  normal=$(frame_box)
  read -r hx hy hw hh <<<"$(host_box)"
  # Normal: icon, minimise, maximise, close.
  box=$(button_box 2)
  click_box "$box"
  wait_until 10 frame_is_box "$hx $hy $hw $hh" >/dev/null
  check $? "maximise button at $box: the frame fills the host ($(frame_box), host $hx $hy $hw $hh)"
  echo "rtl: maximise $box -> frame $(frame_box)"
  # Maximised: icon, minimise, restore, close.
  box=$(button_box 2)
  click_box "$box"
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "restore button at $box: the frame is back at $normal ($(frame_box))"
  echo "rtl: restore (from maximised) $box -> frame $(frame_box)"
  box=$(button_box 1)
  click_box "$box"
  local fx fy fw fh
  wait_until 10 frame_lower_than "${normal##* }" >/dev/null
  read -r fx fy fw fh <<<"$(frame_box)"
  [[ $((fx + fw)) == $((hx + hw)) && $((fy + fh)) == $((hy + hh)) && $fh -lt ${normal##* } ]]
  check $? "minimise button at $box: a bar at the host's bottom-right ($fx $fy $fw $fh, host $hx $hy $hw $hh)"
  echo "rtl: minimise $box -> frame $fx $fy $fw $fh"
  # Minimised: icon, restore, maximise, close.
  box=$(button_box 1)
  click_box "$box"
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "restore button at $box: the frame is back at $normal ($(frame_box))"
  echo "rtl: restore (from minimised) $box -> frame $(frame_box)"

  # The borders, 20 px inwards each. Docked, the panel fills the host
  # (its Align is alClient), so the program's alignment puts the width back
  # to the host's after the drag; it never grows past the host.
  read -r fx fy fw fh <<<"$normal"
  local x=$((fx + fw - 2)) y=$((fy + fh / 2))
  timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x - 10)) "$y" \
    mousemove --sync $((x - 20)) "$y" mouseup 1
  sleep 0.5
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "right border dragged 20 px inwards: frame $(frame_box) (was $normal), filling the host"
  echo "rtl: right border -20 -> frame $(frame_box)"
  x=$((fx + 1))
  timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x + 10)) "$y" \
    mousemove --sync $((x + 20)) "$y" mouseup 1
  sleep 0.5
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "left border dragged 20 px inwards: frame $(frame_box), filling the host"
  echo "rtl: left border +20 -> frame $(frame_box)"

  # The system menu, from its icon and from Alt+Minus.
  local bar from_icon from_key ix iw mx my mw mh by bh
  bar=$(bar_box)
  icon=$(button_box 0)
  read -r ix _ iw _ <<<"$icon"
  click_box "$icon"
  wait_until 10 menu_box >/dev/null
  from_icon=$(menu_box)
  read -r mx my mw mh <<<"$from_icon"
  read -r _ by _ bh <<<"$bar"
  [[ $((mx + mw)) == $((ix + iw)) && $my == $((by + bh)) && $mx -ge $hx && $((mx + mw)) -le $((hx + hw)) ]]
  check $? "system menu from the icon ($icon) opens under it, right edges together, inside the host: $from_icon"
  echo "rtl: system menu from the icon $icon -> $from_icon"
  key Escape
  wait_until 5 no_menu >/dev/null
  read -r x y <<<"$(at_docked "${log_point[@]}")"
  click_at $((x - 20)) "$y"
  key alt+minus
  wait_until 10 menu_box >/dev/null
  from_key=$(menu_box)
  [[ $from_key == "$from_icon" ]]
  check $? "system menu from Alt+Minus opens where the icon opens it: $from_key"
  echo "rtl: system menu from Alt+Minus -> $from_key"

  # Keyboard Size (Down: Move, then Size; the menu Alt+Minus opened is
  # still up), Left twice, then Enter. The alignment keeps the panel
  # filling the host, as after the drags.
  key Down Return
  sleep 0.3
  key Left Left Return
  sleep 0.5
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "keyboard Size, Left twice: the frame $(frame_box) still fills the host ($normal)"
  echo "rtl: keyboard size Left Left -> frame $(frame_box)"
  # Keyboard Move on the minimised bar, which keeps the place it is moved
  # to: Left and Up go left and up on the screen.
  box=$(button_box 1)
  click_box "$box"
  wait_until 10 frame_lower_than "${normal##* }" >/dev/null
  read -r fx fy fw fh <<<"$(frame_box)"
  key alt+minus
  wait_until 10 menu_box >/dev/null
  check $? "Alt+Minus opens the minimised bar's system menu: $(menu_box)"
  # Minimised, the menu opens with no item chosen: Down goes to Restore,
  # then Move.
  key Down Down Return
  sleep 0.3
  key Left Up Return
  wait_until 10 frame_is_box "$((fx - 8)) $((fy - 8)) $fw $fh" >/dev/null
  check $? "keyboard Move on the minimised bar, Left and Up: $(frame_box), was $fx $fy $fw $fh"
  echo "rtl: keyboard move Left Up (minimised) -> frame $(frame_box)"
  box=$(button_box 1)
  click_box "$box"
  wait_until 10 frame_is_box "$normal" >/dev/null
  check $? "restore button at $box: the frame is back at $normal ($(frame_box))"

  # Close, last: the panel goes.
  box=$(button_box 3)
  click_box "$box"
  wait_until 10 bare_at "$host" "$host_bg" $((hw / 2)) "$(caption_middle 0)"
  check $? "close button at $box: the docked panel is gone, the host's background shows where its caption was"
  echo "rtl: close $box -> no docked frame"
  capture_host "$host" rtl-after-close
  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "close host: exit status $status"
}

# ---------------------------------------------------------------- [Caption font]

# The docked caption at general fonts of 12, 16 and 20 pt (given to the
# desktop's theme tool, qt6ct): the bar (the docked client's top inset less
# the border) grows with the font and holds the bold title's line; then,
# docked at 20 pt, the host dragged down to 1x1 and 2x2 makes the program
# print no painter warning.
scenario_caption_font() {
  e2e_start_session
  local config=$outdir/$scenario-config pt heights=() ix iy log
  mkdir -p "$config/qt6ct"
  export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME=$config
  for pt in 12 16 20; do
    printf '[Fonts]\ngeneral="DejaVu Sans,%s,-1,5,50,0,0,0,0,0"\nfixed="DejaVu Sans Mono,%s,-1,5,50,0,0,0,0,0"\n' \
      "$pt" "$pt" >"$config/qt6ct/qt6ct.conf"
    pointer_away
    log=$outdir/$scenario-$pt-program.log
    start_and_wait "$pt pt" "$log"
    sample_backgrounds
    docked_inset=
    dock || abort "$pt pt: dock: panel still managed after clicking Dock"
    read -r ix iy <<<"$docked_inset"
    heights+=($((iy - ix)))
    echo "caption-font: $pt pt: docked caption bar $((iy - ix)) px high (client inset $ix $iy)"
    screenshot "$outdir/$scenario-$pt-docked.png"
    [[ $pt == 20 ]] && break
    close_host
    check $? "$pt pt: close host"
  done
  [[ ${heights[0]} -lt ${heights[1]} && ${heights[1]} -lt ${heights[2]} && ${heights[2]} -ge 33 ]]
  check $? "the caption grows with the font and holds a 20 pt bold title's line (31 px) with room: ${heights[*]} px at 12 16 20 pt"

  local size
  for size in 1 2; do
    timeout 10 xdotool windowsize --sync "$host" "$size" "$size" >/dev/null 2>&1
    sleep 1
    echo "caption-font: host asked for ${size}x$size, is $(geometry "$host" | awk '{ print $3 "x" $4 }')"
  done
  timeout 10 xdotool windowsize --sync "$host" 400 400 >/dev/null 2>&1
  sleep 0.5
  ! grep -q QPainter "$log"
  check $? "host dragged to 1x1 and 2x2 while docked: no painter warning ($(grep -c QPainter "$log") lines)"
  close_host
  check $? "close host"
}

# ---------------------------------------------------------------- [Theme]

# The colour schemes: "light" is Qt's own palette, which a desktop without a
# theme gives; the others are files of tests/data/themes, handed to the
# desktop's theme tool (qt6ct).
theme_scheme_file() {
  if [[ $1 == light ]]; then echo light; else echo "$e2e_dir/../data/themes/$1.conf"; fi
}
theme_pixels() { "$e2e_python" "$e2e_dir/theme_pixels.py" "$@"; }

# check_color <scheme file> <label> <file> <x> <y> <role>: the pixel is the
# scheme's colour for the role.
check_color() {
  local seen want
  seen=$(theme_pixels color "$3" "$4" "$5")
  want=$(theme_pixels role "$1" "$6")
  [[ "$seen" == "$want" ]]
  check $? "$2 at $4,$5 is $seen, the scheme's $6 $want"
}

# ink <scheme file> <file> <x0> <y0> <x1> <y1> <role...>: prints "FILL INK
# RATIO" for the text written in the box, in the colour of whichever role
# contrasts more with the box's surface (theme_pixels.py).
ink() {
  local scheme=$1 file=$2 role colors=()
  shift 2
  for role in "${@:5}"; do colors+=("$(theme_pixels role "$scheme" "$role")"); done
  theme_pixels ink "$file" "$1" "$2" "$3" "$4" "${colors[@]}"
}

# check_legible <label> <"FILL INK RATIO">: 4.5:1 at least.
check_legible() {
  local fill text ratio
  read -r fill text ratio <<<"$2"
  awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }'
  check $? "$1 reads at $ratio:1 ($text on $fill), 4.5:1 needed"
}

# caption_box: "x0 y0 x1 y1" of the docked caption's lower rows in the
# host, between its icon and its buttons.
caption_box() {
  local ix iy
  read -r ix iy <<<"$docked_inset"
  echo "$((ix + 30)) $((iy - 14)) $((ix + 300)) $((iy - 4))"
}

# pixel_other_than <window> <x> <y> <colour>: prints the pixel's colour once
# it is another.
pixel_other_than() {
  local shot=$xsession_home/theme-poll.ppm seen
  window_ppm "$1" "$shot" && seen=$(theme_pixels color "$shot" "$2" "$3") && echo "$seen" && [[ $seen != "$4" ]]
}

# use_scheme <name> <scheme file>: the program started from now on shows the
# scheme: "light" is Qt's own palette, any other file is handed to the
# desktop's theme tool.
use_scheme() {
  local config=$outdir/$scenario-config
  if [[ $2 == light ]]; then
    unset QT_QPA_PLATFORMTHEME XDG_CONFIG_HOME
  else
    [[ -r $2 ]] || abort "$1: no scheme file $2"
    mkdir -p "$config/qt6ct"
    printf '[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\n' "$2" >"$config/qt6ct/qt6ct.conf"
    export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME=$config
  fi
}

# theme_in <scheme>: the program started anew in the scheme (light, dark or
# high-contrast), both windows floating and the panel docked, its caption
# active and inactive: faces, log and tree in the scheme's colours, the
# log's and the caption's text legible, the active caption in the scheme's
# selection colour. The program's environment names the scheme; the X
# session stays.
theme_in() {
  local name=$1 scheme
  scheme=$(theme_scheme_file "$name")
  use_scheme "$name" "$scheme"
  # The clicks aim where the last run's did: a pointer already there would
  # not move, and xdotool waits for a move.
  pointer_away
  local log=$outdir/$scenario-$name-program.log
  start_and_wait "$name" "$log"
  sample_backgrounds

  local shot=$xsession_home/theme.ppm w h
  local tree_point=($(((panel_probe_layout[0] + panel_probe_layout[1]) / 2)) "${log_point[1]}")
  screenshot "$outdir/$scenario-$name-floating.png"
  window_ppm "$panel" "$shot"
  check_color "$scheme" "$name: floating panel: face" "$shot" "${panel_bg_point[@]}" Window
  check_color "$scheme" "$name: floating panel: log" "$shot" "${log_point[@]}" Base
  check_color "$scheme" "$name: floating panel: tree" "$shot" "${tree_point[@]}" Base
  window_ppm "$host" "$shot"
  read -r _ _ w h _ <<<"$(geometry "$host")"
  check_color "$scheme" "$name: host: face" "$shot" $((w - 5)) $((h - 5)) Window

  # The docked panel's place in the host is measured in the first scheme,
  # where the log's edge shows, and stays the same in the others (one
  # style, one font).
  dock
  check $? "$name: dock: panel left the window manager's client list after clicking Dock"
  local ix iy box found
  read -r ix iy <<<"$docked_inset"
  read -r -a box <<<"$(caption_box)"
  screenshot "$outdir/$scenario-$name-docked.png"
  window_ppm "$host" "$shot"
  check_color "$scheme" "$name: docked panel: face" "$shot" $((ix + panel_bg_point[0])) $((iy + panel_bg_point[1])) Window
  check_color "$scheme" "$name: docked panel: log" "$shot" $((ix + log_point[0])) $((iy + log_point[1])) Base
  found=$(ink "$scheme" "$shot" $((ix + log_point[0])) $((iy + 12)) $((ix + log_point[0] + 150)) $((iy + 100)) Text)
  echo "$name: docked log's text and background: $found"
  check_legible "$name: docked log's text" "$found"
  found=$(ink "$scheme" "$shot" "${box[@]}" HighlightedText)
  echo "$name: active caption's text and fill: $found"
  check_legible "$name: active caption's text" "$found"
  theme_pixels hue "${found%% *}" "$(theme_pixels role "$scheme" Highlight)"
  check $? "$name: the active caption ${found%% *} is of the scheme's selection colour $(theme_pixels role "$scheme" Highlight)"

  # Another window takes the focus: the caption turns inactive.
  local active_pixel other other_pid
  active_pixel=$(theme_pixels color "$shot" "${box[0]}" "${box[3]}")
  xmessage -geometry +900+600 "another window" &
  other_pid=$!
  e2e_pids=("$other_pid" "${e2e_pids[@]}")
  wait_until 10 managed_window xmessage || abort "$name: the other window did not appear"
  other=$waited
  activate "$other"
  wait_until 10 pixel_other_than "$host" "${box[0]}" "${box[3]}" "$active_pixel"
  check $? "$name: the caption changed from $active_pixel when another window took the focus"
  screenshot "$outdir/$scenario-$name-docked-inactive.png"
  window_ppm "$host" "$shot"
  found=$(ink "$scheme" "$shot" "${box[@]}" WindowText Window)
  echo "$name: inactive caption's text and fill: $found"
  check_legible "$name: inactive caption's text" "$found"
  xsession_kill_and_wait "$other_pid"

  close_host
  local status=$?
  [[ $status == 0 ]]
  check $? "$name: close host: exit status $status"
}

scenario_theme() {
  [[ -n $(find /usr/lib -path '*qt6/plugins/platformthemes/libqt6ct.so' -print -quit 2>/dev/null) ]] ||
    abort "theme: qt6ct is missing (run scripts/install-deps.sh)"
  e2e_start_session
  local name
  for name in light dark high-contrast; do theme_in "$name"; done
}

# check_edge <label> <file> <scheme> <x0> <y0> <x1> <y1>: the line from x0,y0
# to x1,y1 of the screenshot crosses a control's edge that stands out from
# the scheme's face and base colours by at least 3:1.
check_edge() {
  local label=$1 file=$2 scheme=$3 found
  found=$(theme_pixels edge "$file" "$4" "$5" "$6" "$7" \
    "$(theme_pixels role "$scheme" Window)" "$(theme_pixels role "$scheme" Base)")
  echo "$label: edge and its contrast with face and base: $found"
  awk -v r="${found##* }" 'BEGIN { exit !(r >= 3) }'
  check $? "$label: edge at least 3:1 (${found:-none})"
}

# check_edges <label> <file> <scheme> <dx> <dy> <width>: the tree's and the
# log's side edges, and the log's bottom edge, in a screenshot <width>
# pixels wide where the panel's client area starts at dx,dy, at the
# session's scale: each where the form puts it, give or take two device
# pixels. An edge the window cuts off (the docked panel is wider than the
# host's client area) is left out.
check_edges() {
  local label=$1 file=$2 scheme=$3 dx=$4 dy=$5 width=$6
  local s tx tr mx mr mb y x
  s=$(device_scale)
  read -r tx tr mx mb _ <<<"${panel_probe_layout[*]}"
  local memo
  memo=$(form_rect "$panel_form" Memo1)
  read -r _ _ mr _ <<<"$memo"
  mr=$((mx + mr))
  px() { awk -v v="$1" -v s="$s" 'BEGIN { printf "%d", v * s + 0.5 }'; }
  y=$((dy + $(px "${log_point[1]}")))
  for x in "tree's left:$(px "$tx")" "tree's right:$(($(px "$tr") - 1))" "log's left:$(px "$mx")" \
    "log's right:$(($(px "$mr") - 1))"; do
    local at=$((dx + ${x##*:}))
    if ((at + 2 >= width)); then
      echo "$label: ${x%%:*} edge at $at lies outside the window, $width wide"
      continue
    fi
    check_edge "$label: ${x%%:*}" "$file" "$scheme" $((at - 2)) "$y" $((at + 2)) "$y"
  done
  local bottom=$((dy + $(px $((mb + 1))) - 1)) column=$((dx + $(px "${log_point[0]}")))
  check_edge "$label: log's bottom" "$file" "$scheme" "$column" $((bottom - 2)) "$column" $((bottom + 2))
}

# edges_in <scheme>: the program started anew in the scheme; the log's and
# the tree's edges at least 3:1 floating and, at scale 1, docked.
edges_in() {
  local name=$1 scheme
  scheme=$(theme_scheme_file "$name")
  use_scheme "$name" "$scheme"
  pointer_away
  start_and_wait "$name" "$outdir/$scenario-$name-program.log"
  sample_backgrounds
  local shot=$xsession_home/edges.ppm
  screenshot "$outdir/$scenario-$name-floating.png"
  window_ppm "$panel" "$shot"
  local w
  read -r _ _ w _ _ <<<"$(geometry "$panel")"
  check_edges "$name: floating at scale $(device_scale)" "$shot" "$scheme" 0 0 "$w"
  if [[ $(device_scale) == 1.0000 ]]; then
    dock
    check $? "$name: dock"
    local ix iy
    read -r ix iy <<<"$docked_inset"
    screenshot "$outdir/$scenario-$name-docked.png"
    window_ppm "$host" "$shot"
    read -r _ _ w _ _ <<<"$(geometry "$host")"
    check_edges "$name: docked" "$shot" "$scheme" "$ix" "$iy" "$w"
    docked_inset=
  fi
  close_host
  check $? "$name: close host"
}

scenario_edges() {
  e2e_start_session
  local name
  for name in light dark high-contrast; do edges_in "$name"; done
}

# panel_size_is <w>x<h>: prints the floating panel's size; true when it is that.
panel_size_is() {
  local w h
  read -r _ _ w h _ <<<"$(geometry "$panel")"
  echo "${w}x${h}"
  [[ ${w}x${h} == "$1" ]]
}

# client_size: the floating panel's client area is the form's client size
# at the session's scale, to the device pixel: round(width * s) by
# round(height * s); every edge of the log and the tree is drawn there (a
# line of a fractional width may fall between device pixels).
scenario_client_size() {
  launch
  local s w h want cw ch
  s=$(device_scale)
  read -r cw ch <<<"$panel_client_size"
  want=$(awk -v w="$cw" -v h="$ch" -v s="$s" 'BEGIN { printf "%dx%d", w * s + 0.5, h * s + 0.5 }')
  # The window manager may take a moment over the size asked for after the
  # first show.
  wait_until 5 panel_size_is "$want"
  read -r _ _ w h _ <<<"$(geometry "$panel")"
  echo "client-size: the floating panel's client at scale $s is ${w}x${h}, the form's ${cw}x${ch} is $want"
  [[ ${w}x${h} == "$want" ]]
  check $? "client-size: floating panel's client ${w}x${h} is $want at scale $s"
  local shot=$xsession_home/client-size.ppm
  window_ppm "$panel" "$shot"
  check_edges "client-size: at scale $s" "$shot" light 0 0 "$w"
  close_host
}

# ---------------------------------------------------------------- [main]

if [[ $# -ne 3 ]]; then
  echo "usage: $0 PROGRAM OUTPUT_DIR session|close-docked|minimise-after-float|drift|keyboard|minimised-panel|theme|rtl|caption-font|edges|client-size" >&2
  exit 2
fi
program=$1
outdir=$2
scenario=$3
# The minimised-panel scenario finds the caption's buttons over AT-SPI: it
# runs on a private session bus, so that nothing reaches the caller's.
if [[ ($scenario == minimised-panel || $scenario == rtl) && -z ${E2E_PRIVATE_BUS-} ]]; then
  E2E_PRIVATE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi
# Debian's python3, which sees python3-pyatspi whatever python3 comes first
# on PATH.
e2e_python_atspi=/usr/bin/python3
readonly program outdir scenario
e2e_set_name "$scenario"
mkdir -p "$outdir"
[[ -x "$program" ]] || abort "program $program is not an executable"
read_form_layout
case "$scenario" in
  session) scenario_session ;;
  close-docked) scenario_close_docked ;;
  minimise-after-float) scenario_minimise_after_float ;;
  drift) scenario_drift ;;
  keyboard) scenario_keyboard ;;
  minimised-panel) scenario_minimised_panel ;;
  theme) scenario_theme ;;
  wm-frame) scenario_wm_frame ;;
  rtl) scenario_rtl ;;
  caption-font) scenario_caption_font ;;
  edges) scenario_edges ;;
  client-size) scenario_client_size ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
e2e_finish
