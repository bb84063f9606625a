#!/usr/bin/env bash
# The program without a usable window system: no DISPLAY, a DISPLAY nobody
# answers on, and a platform that cannot start (Wayland without a
# compositor). Each must print exactly one line saying what is needed and
# exit with status 1: never 0, which launchers take for success, and never
# the toolkit's abort. A platform that does start (offscreen) still runs.
set -uo pipefail
program=$1
failures=0
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# check <label> <expected status> <expected text in the line> <env args...>
check() {
  local label=$1 want_status=$2 want_text=$3
  shift 3
  env -u WAYLAND_DISPLAY "$@" timeout 30 "$program" >"$out/stdout" 2>"$out/stderr" </dev/null
  local status=$?
  local lines
  lines=$(wc -l <"$out/stderr")
  if [[ $status -ne $want_status ]]; then
    echo "FAIL $label: exit status $status, expected $want_status"; failures=$((failures + 1))
  elif [[ $want_status -ne 0 && $lines -ne 1 ]]; then
    echo "FAIL $label: $lines lines on stderr, expected one:"; cat "$out/stderr"; failures=$((failures + 1))
  elif ! grep -qF -- "$want_text" "$out/stderr"; then
    echo "FAIL $label: no \"$want_text\" in:"; cat "$out/stderr"; failures=$((failures + 1))
  else
    echo "ok   $label: $(head -n1 "$out/stderr")"
  fi
}

check no-display 1 "DISPLAY is not set" -u DISPLAY QT_QPA_PLATFORM=xcb
check no-display-default-platform 1 "DISPLAY is not set" -u DISPLAY -u QT_QPA_PLATFORM
check unreachable-display 1 'cannot open the X display "unix:/nonexistent-docknodes:0"' \
  DISPLAY=unix:/nonexistent-docknodes:0 QT_QPA_PLATFORM=xcb
check wayland-without-compositor 1 "needs an X display, or XWayland in a Wayland session" \
  -u DISPLAY QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$out"
check no-such-platform 1 "needs an X display, or XWayland in a Wayland session" \
  QT_QPA_PLATFORM=no-such-platform

# Offscreen starts: the program runs until the timeout ends it (status 124),
# having said nothing about a display.
env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$program" >"$out/stdout" 2>"$out/stderr" </dev/null
status=$?
if [[ $status -ne 124 ]]; then
  echo "FAIL offscreen: exit status $status, expected the run to go on until the timeout"; cat "$out/stderr"
  failures=$((failures + 1))
else
  echo "ok   offscreen: still running after 3 s"
fi

echo "$((6 - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
