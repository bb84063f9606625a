#!/usr/bin/env bash
# End-to-end tests of docknodes under a real X server and window manager:
# what a person sees and does with the two windows, checked through X
# properties, the task bar, the clipboard and (for the self-drawn parts)
# pixels.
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
#
# Sections:
#   [Form layout]  the numbers of the two forms the clicks are computed from
#   [Steps]        starting, docking, floating, closing, reading the log
#   [Checks]       checks shared by several scenarios
#   [Scenarios]
#   [main]

set -uo pipefail

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=e2e_lib.sh
source "$e2e_dir/e2e_lib.sh"

# ---------------------------------------------------------------- [Form layout]

# Client coordinates of the panel's controls, from the program's form.
readonly dock_button_centre=(101 428)    # Button1 at 64,416 75x25
readonly float_button_centre=(205 428)   # Button2 at 168,416 75x25
readonly log_point=(235 158)             # inside Memo1 at 135,8 296x369
readonly host_client_size="409 531"
readonly panel_client_size="439 467"
readonly node_names=("First node" "Second node" "Third node")

# ---------------------------------------------------------------- [Steps]

host=
panel=
panel_bg=
host_bg=
docked_inset=
docked_native=

find_windows() {
  host=$(managed_window Form1) && panel=$(managed_window Form2)
}

# launch: a fresh X session and program, both windows managed and viewable.
launch() {
  e2e_start_session
  start_program
  if ! xsession_wait_until 30 find_windows; then
    abort "launch: windows did not appear (Form1=${host:-none} Form2=${panel:-none}); program log: $(tail -n 5 "$outdir/$e2e_scenario-program.log")"
  fi
  if ! xsession_wait_until 10 is_viewable "$host" || ! xsession_wait_until 10 is_viewable "$panel"; then
    abort "launch: windows not viewable: host $(geometry "$host"), panel $(geometry "$panel")"
  fi
  echo "launch: host window $(printf 0x%x "$host"), panel window $(printf 0x%x "$panel")"
  sample_backgrounds
}

# The background colours the pixel probes compare against, taken where no
# control is: below the panel's log right of its buttons, and the bottom
# right corner of the empty host (the floating panel may overlap the host
# elsewhere).
sample_backgrounds() {
  local shot=$xsession_home/sample.ppm w h
  window_ppm "$panel" "$shot"
  panel_bg=$(pixels color "$shot" 350 400)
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

panel_is_floating() {
  local id
  id=$(managed_window Form2) && is_viewable "$id" && panel=$id
}

# measure_docked_inset: where the docked panel's client area starts inside
# the host, from a screenshot once the panel has been painted there.
measure_docked_inset() {
  local shot=$xsession_home/docked.ppm
  probe() {
    window_ppm "$host" "$shot" && docked_inset=$(pixels inset "$shot" "$panel_bg" 2>"$xsession_home/inset.err")
  }
  xsession_wait_until 10 probe
}

# dock: clicks Dock on the floating panel and waits until the window manager
# no longer manages it.
dock() {
  local x y
  read -r x y <<<"$(at_client "$panel" "${dock_button_centre[@]}")"
  click_at "$x" "$y"
  xsession_wait_until 10 panel_is_docked || return 1
  [[ -n "$docked_inset" ]] && return 0
  measure_docked_inset || abort "dock: cannot find the docked panel's client area: $(cat "$xsession_home/inset.err")"
  echo "dock: the docked panel's client area starts at $docked_inset inside the host"
}

# float: clicks Float on the docked panel and waits until it is a managed,
# viewable window again (its X window may be a new one).
float() {
  local x y
  read -r x y <<<"$(at_docked "${float_button_centre[@]}")"
  click_at "$x" "$y"
  xsession_wait_until 10 panel_is_floating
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

close_host() {
  activate "$host"
  close_active_window
  wait_program_exit 20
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

  xsession_wait_until 5 has_skip_taskbar "$panel"
  check $? "$label: panel _NET_WM_STATE has _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state "$panel")"

  ! has_skip_taskbar "$host"
  check $? "$label: host _NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state "$host")"

  # Only icewm runs a task bar in this session; under openbox and xfwm4 the
  # _NET_WM_STATE checks above are what a task bar would go by.
  if [[ $(xsession_wm) == icewm ]]; then
    local buttons
    one_button() { buttons=$(taskbar_buttons); [[ $buttons == 1 ]]; }
    xsession_wait_until 5 one_button
    check $? "$label: icewm's task bar shows $buttons button(s), expected 1"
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

# check_minimise_follows <label>: minimising the host hides its panel and
# restoring it brings the panel back.
check_minimise_follows() {
  local label=$1 frame_before frame_after
  frame_before=$(frame_rect "$panel")
  minimise_host
  xsession_wait_until 10 is_not_viewable "$panel"
  check $? "$label: host minimised ($(geometry "$host" | awk '{print $5}')), panel map state $(geometry "$panel" | awk '{print $5}'), expected not viewable"
  activate "$host"
  xsession_wait_until 10 is_viewable "$panel"
  if check $? "$label: host restored ($(geometry "$host" | awk '{print $5}')), panel map state $(geometry "$panel" | awk '{print $5}'), expected IsViewable"; then
    same_place() { frame_after=$(frame_rect "$panel"); [[ "$frame_after" == "$frame_before" ]]; }
    xsession_wait_until 5 same_place
    check $? "$label: panel came back at frame rectangle $frame_after, before minimising $frame_before"
  fi
  # A panel left hidden would block every later step, so it is brought back
  # through the window manager; the failure above has been counted already.
  if is_not_viewable "$panel"; then
    activate "$panel"
    xsession_wait_until 5 is_viewable "$panel"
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
    if ancestors "$id" | grep -qx "$host"; then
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
  result=$(pixels gap "$shot" "$panel_bg" "$ix" "$iy")
  check $? "$1: log keeps its left edge at x=135 right of the tree: $result"
}

# ---------------------------------------------------------------- [Scenarios]

scenario_session() {
  launch

  # 1. Start: panel mapped first, in front, both at their form sizes.
  local -a mapped
  mapfile -t mapped < <(client_list)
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
  on_screen() { awk '{ exit !($1 >= 0 && $2 >= 0 && $1 + $3 <= 1280 && $2 + $4 <= 1024) }' <<<"$1"; }
  on_screen "$hf" && on_screen "$pf"
  check $? "start: frames on the screen, placed by the window manager (host $hf, panel $pf)"

  # The start-up thread has ended by the time the windows are up: every
  # other thread left is one of the toolkit's own, which it names.
  local threads
  threads=$(cat /proc/"$program_pid"/task/*/comm 2>/dev/null | sort | uniq -c | tr -s ' ' | paste -sd,)
  local own
  own=$(basename "$program" | cut -c1-15)
  [[ $(grep -cxF "$own" /proc/"$program_pid"/task/*/comm 2>/dev/null | awk -F: '{ n += $2 } END { print n }') == 1 ]]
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
  screenshot start.png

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
  screenshot dock.png
  check_log_stretches "dock"

  # The docked panel follows the host's size. Its own X window, if it has
  # one, says so directly; the pixels say so either way.
  local size="560 640" shot=$xsession_home/resized.ppm coverage
  timeout 10 xdotool windowsize --sync "$host" "${size% *}" "${size#* }" >/dev/null 2>&1
  covered() {
    window_ppm "$host" "$shot" && coverage=$(pixels covers "$shot" "$host_bg" "${docked_inset#* }")
  }
  xsession_wait_until 10 covered
  check $? "dock: host resized to $(geometry "$host" | awk '{print $3 "x" $4}'): $coverage"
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
  local frame_after
  same_frame() { frame_after=$(frame_rect "$panel"); [[ "$frame_after" == "$frame_before" ]]; }
  xsession_wait_until 5 same_frame
  check $? "float: frame rectangle $frame_after, before Dock $frame_before"
  [[ "$panel" == "$panel_before_dock" ]]
  check $? "float: the panel floats in the X window it had before Dock ($(printf 0x%x "$panel"), before $(printf 0x%x "$panel_before_dock"))"
  text=$(read_floating_log)
  check_log "float" "$text" Dock Float
  screenshot float.png

  # 7. Closing the panel hides it; the program goes on without it, and
  # restoring the host does not bring it back.
  activate "$panel"
  close_active_window
  panel_hidden() { is_not_viewable "$panel" && panel_is_docked; }
  xsession_wait_until 10 panel_hidden
  check $? "close panel: panel map state $(geometry "$panel" | awk '{print $5}'), managed: $(managed_window Form2 || echo no)"
  minimise_host
  activate "$host"
  xsession_wait_until 10 is_viewable "$host"
  ! managed_window Form2 >/dev/null && is_not_viewable "$panel"
  check $? "close panel: after minimising and restoring the host the panel is still hidden ($(geometry "$panel" | awk '{print $5}'))"
  program_running
  check $? "close panel: program still running"

  # 8. Closing the host ends the program.
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host while floating: exit status $program_status"
}

scenario_close_docked() {
  launch
  dock
  check $? "dock: panel left the window manager's client list after clicking Dock"
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host while docked: exit status $program_status"
}

scenario_minimise_after_float() {
  launch
  dock || abort "dock: panel still managed after clicking Dock"
  float || abort "float: panel not managed and viewable after clicking Float"
  check_minimise_follows "minimise after Dock/Float"
  local owner
  owner=$(transient_for "$panel")
  [[ "$owner" == "$host" ]]
  check $? "minimise after Dock/Float: panel WM_TRANSIENT_FOR=$(printf 0x%x "${owner:-0}"), host is $(printf 0x%x "$host")"
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host: exit status $program_status"
}

scenario_drift() {
  local cycles=${E2E_CYCLES:-20}
  launch
  local frame_before frame_now
  frame_before=$(frame_rect "$panel")
  local i groups=()
  back_in_place() { frame_now=$(frame_rect "$panel"); [[ "$frame_now" == "$frame_before" ]]; }
  for ((i = 1; i <= cycles; i++)); do
    dock || abort "cycle $i: panel still managed after clicking Dock"
    float || abort "cycle $i: panel not managed and viewable after clicking Float"
    groups+=(Dock Float)
    # Waiting for the place settles the window before the next click; a
    # panel that never gets there is reported after the loop.
    xsession_wait_until 3 back_in_place || echo "drift: after cycle $i the frame rectangle is $frame_now"
  done
  back_in_place
  check $? "drift: frame rectangle after $cycles Dock/Float cycles $frame_now, before the first Dock $frame_before"
  check_log "drift" "$(read_floating_log)" "${groups[@]}"
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host after the cycles: exit status $program_status"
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

# check_focus_on_buttons <label> <window>: with the focus on Dock, Tab moves
# it to Float, and what changes in the window is the row of the two buttons
# and nothing else; Shift+Tab brings the first picture back.
check_focus_on_buttons() {
  local label=$1 id=$2 scale a=$xsession_home/focus-dock.png b=$xsession_home/focus-float.png box
  scale=$(device_scale)
  settled() {
    import -window "$id" "$xsession_home/focus-next.png" 2>/dev/null || return 1
    if [[ -f "$a" ]] && [[ $(compare -metric AE "$a" "$xsession_home/focus-next.png" null: 2>&1) == 0 ]]; then
      return 0
    fi
    mv "$xsession_home/focus-next.png" "$a"
    return 1
  }
  rm -f "$a"
  sleep 0.2
  xsession_wait_until 5 settled
  key Tab
  moved() { import -window "$id" "$b" 2>/dev/null && [[ -n $(changed_box "$a" "$b") ]]; }
  xsession_wait_until 5 moved
  sleep 0.2
  import -window "$id" "$b"
  box=$(changed_box "$a" "$b")
  cp "$a" "$outdir/$label-focus-dock.png"
  cp "$b" "$outdir/$label-focus-float.png"
  local w h
  IFS='x+' read -r w h _ _ <<<"${box:-0x0+0+0}"
  # The buttons span 64..243 across and 416..441 down in the form's own
  # pixels; a focus frame may reach a few pixels beyond them.
  awk -v w="$w" -v h="$h" -v s="$scale" 'BEGIN { exit !(w > 0 && h > 0 && w <= 190 * s && h <= 35 * s) }'
  check $? "$label: Tab from Dock to Float changes the window within the button row only: changed box ${box:-none} (scale $scale)"
  key shift+Tab
  back() { import -window "$id" "$b" 2>/dev/null && [[ -z $(changed_box "$a" "$b") ]]; }
  xsession_wait_until 5 back
  check $? "$label: Shift+Tab gives the focus back to Dock: changed box against the first picture $(changed_box "$a" "$b")"
}

scenario_keyboard() {
  local cycles=${E2E_CYCLES:-5}
  launch
  activate "$panel"
  local frame_before frame_now
  frame_before=$(frame_rect "$panel")
  echo "keyboard: frame before Dock $frame_before at scale $(device_scale)"
  # The log has the focus first (tab order log, Dock, Float, tree).
  key Tab
  check_focus_on_buttons "floating" "$panel"
  local i groups=()
  back_in_place() { frame_now=$(frame_rect "$panel"); [[ "$frame_now" == "$frame_before" ]]; }
  for ((i = 1; i <= cycles; i++)); do
    key space
    xsession_wait_until 10 panel_is_docked || abort "cycle $i: panel still managed after Space on Dock"
    [[ $i == 1 ]] && check_focus_on_buttons "docked" "$host"
    key Tab space
    xsession_wait_until 10 panel_is_floating || abort "cycle $i: panel not managed and viewable after Space on Float"
    groups+=(Dock Float)
    xsession_wait_until 5 back_in_place
    check $? "keyboard: after Float $i the frame rectangle is $frame_now, before Dock $frame_before"
    # Float keeps the focus on Float; Shift+Tab goes back to Dock.
    key shift+Tab
  done
  # From Dock, Shift+Tab reaches the log.
  key shift+Tab
  check_log "keyboard" "$(copy_text_at)" "${groups[@]}"
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host after the keyboard cycles: exit status $program_status"
}

# The docked panel's caption bar: the middle row of its caption when the
# panel's frame starts at row <top> of the host, and the x of its buttons
# along that row, right to left (close first), from a screenshot of the host.
caption_middle() {
  local ix iy
  read -r ix iy <<<"$docked_inset"
  echo $(($1 + (ix + iy) / 2))
}

caption_buttons() {
  local shot=$1 row outline ix
  row=$(caption_middle "$2")
  read -r ix _ <<<"$docked_inset"
  # The caption's left outline, in whichever colour the active or the
  # inactive caption has.
  outline=$(pixels color "$shot" "$ix" "$row")
  pixels buttons "$shot" "$row" "$outline"
}

# click_caption_button <n> <top>: clicks the n-th button from the right of
# the docked panel whose frame starts at row <top> of the host.
click_caption_button() {
  local shot=$xsession_home/buttons.ppm xs x y
  window_ppm "$host" "$shot"
  read -ra xs <<<"$(caption_buttons "$shot" "$2")"
  [[ ${#xs[@]} -ge $1 ]] || { echo "only ${#xs[@]} caption buttons found: ${xs[*]-}"; return 1; }
  read -r x y <<<"$(at_client "$host" "${xs[$(($1 - 1))]}" "$(caption_middle "$2")")"
  click_at "$x" "$y"
}

# Out of the way of every window, so that no hover look is captured.
pointer_away() { timeout 10 xdotool mousemove --sync 1279 300; }

# capture_host <name>: the host's client area as <name>.png in the output
# directory, the pointer out of the way first.
capture_host() {
  pointer_away
  import -window "$host" "$outdir/$1.png"
}

# differing <a> <b>: how many pixels two captures in the output directory
# differ in (compare writes the count to stderr and exits 1 when they differ).
differing() { compare -metric AE "$outdir/$1.png" "$outdir/$2.png" null: 2>&1; }

# The minimised docked panel: (a) it comes back as it was after the host's
# minimise and restore; (b) restored in a resized host, it fills the host:
# its caption rows are those of a panel docked anew in that host.
scenario_minimised_panel() {
  launch
  dock || abort "dock: panel still managed after clicking Dock"
  local w h iy
  read -r _ _ w h _ <<<"$(geometry "$host")"
  read -r _ iy <<<"$docked_inset"
  local bar_height=$((iy + ${docked_inset% *}))

  # (a) Minimise the panel with its caption button (third from the right).
  click_caption_button 3 0 || abort "minimise panel: no minimise button on the docked caption"
  top_row_empty() {
    window_ppm "$host" "$xsession_home/min.ppm" &&
      [[ $(pixels color "$xsession_home/min.ppm" $((w / 2)) "$(caption_middle 0)") == "$host_bg" ]]
  }
  xsession_wait_until 10 top_row_empty
  check $? "minimise panel: the caption left the top of the host"
  capture_host minimised-panel
  minimise_host
  xsession_wait_until 10 is_not_viewable "$host"
  check $? "minimise host: host map state $(geometry "$host" | awk '{print $5}')"
  activate "$host"
  xsession_wait_until 10 is_viewable "$host"
  check $? "restore host: host map state $(geometry "$host" | awk '{print $5}')"
  local diff
  same_as_before() { capture_host minimised-panel-after-host-restore; diff=$(differing minimised-panel minimised-panel-after-host-restore); [[ $diff == 0 ]]; }
  xsession_wait_until 5 same_as_before
  check $? "restore host: the host's client area with the minimised panel differs from before the host's minimise in $diff pixels (minimised-panel.png, minimised-panel-after-host-restore.png)"

  # (b) Resize the host with the panel minimised, then restore the panel
  # with the caption's restore button (third from the right when minimised).
  # Still tall enough to show the Float button, which the re-fill below clicks.
  local small_w=$((w - 90)) small_h=$((h - 40))
  timeout 10 xdotool windowsize --sync "$host" "$small_w" "$small_h" >/dev/null 2>&1
  read -r _ _ w h _ <<<"$(geometry "$host")"
  [[ "$w $h" == "$small_w $small_h" ]]
  check $? "resize host: client area ${w}x${h}, asked for ${small_w}x${small_h}"
  capture_host minimised-panel-resized-host
  click_caption_button 3 $((h - bar_height)) || abort "restore panel: no restore button on the minimised caption"
  top_row_shown() {
    window_ppm "$host" "$xsession_home/restored.ppm" &&
      [[ $(pixels color "$xsession_home/restored.ppm" $((w / 2)) "$(caption_middle 0)") != "$host_bg" ]]
  }
  xsession_wait_until 10 top_row_shown
  check $? "restore panel: the caption is back at the top of the host"
  capture_host restored-in-resized-host
  convert "$outdir/restored-in-resized-host.png" -crop "${w}x${iy}+0+0" +repage "$outdir/restored-caption.png"

  # A re-fill: Float, and Dock again in the resized host.
  float || abort "float: panel not a managed, viewable window after clicking Float"
  dock || abort "dock again: panel still managed after clicking Dock"
  same_caption() {
    capture_host docked-anew-in-resized-host
    convert "$outdir/docked-anew-in-resized-host.png" -crop "${w}x${iy}+0+0" +repage "$outdir/docked-anew-caption.png"
    diff=$(differing restored-caption docked-anew-caption)
    [[ $diff == 0 ]]
  }
  xsession_wait_until 5 same_caption
  check $? "restore panel in a ${w}x${h} host: its caption rows differ from those of the panel docked anew there in $diff pixels (restored-caption.png, docked-anew-caption.png)"

  # A minimised panel moves by its caption and stays there through the
  # host's minimise and restore.
  click_caption_button 3 0 || abort "minimise panel again: no minimise button on the docked caption"
  local bottom=$((h - bar_height)) moved_top=$((h - bar_height - 200)) x y
  read -r x y <<<"$(at_client "$host" 60 "$(caption_middle "$bottom")")"
  timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x + 50)) $((y - 100)) \
    mousemove --sync $((x + 100)) $((y - 200)) mouseup 1
  bar_moved() {
    window_ppm "$host" "$xsession_home/moved.ppm" &&
      [[ $(pixels color "$xsession_home/moved.ppm" 60 "$(caption_middle "$bottom")") == "$host_bg" ]] &&
      [[ $(pixels color "$xsession_home/moved.ppm" 160 "$(caption_middle "$moved_top")") != "$host_bg" ]]
  }
  xsession_wait_until 10 bar_moved
  check $? "drag minimised caption: the bar left the bottom of the host for 100,-200 from there"
  capture_host moved-minimised-panel
  minimise_host
  xsession_wait_until 10 is_not_viewable "$host"
  activate "$host"
  xsession_wait_until 10 is_viewable "$host"
  same_place() { capture_host moved-minimised-panel-after-host-restore; diff=$(differing moved-minimised-panel moved-minimised-panel-after-host-restore); [[ $diff == 0 ]]; }
  xsession_wait_until 5 same_place
  check $? "restore host: the moved minimised panel's host differs from before the host's minimise in $diff pixels (moved-minimised-panel.png, moved-minimised-panel-after-host-restore.png)"
  close_host
  [[ "$program_status" == 0 ]]
  check $? "close host: exit status $program_status"
}

# ---------------------------------------------------------------- [main]

if [[ $# -ne 3 ]]; then
  echo "usage: $0 PROGRAM OUTPUT_DIR session|close-docked|minimise-after-float|drift|keyboard|minimised-panel" >&2
  exit 2
fi
program=$1
outdir=$2
e2e_scenario=$3
mkdir -p "$outdir"
[[ -x "$program" ]] || abort "program $program is not an executable"
case "$e2e_scenario" in
  session) scenario_session ;;
  close-docked) scenario_close_docked ;;
  minimise-after-float) scenario_minimise_after_float ;;
  drift) scenario_drift ;;
  keyboard) scenario_keyboard ;;
  minimised-panel) scenario_minimised_panel ;;
  *) echo "unknown scenario $e2e_scenario" >&2; exit 2 ;;
esac
e2e_finish
