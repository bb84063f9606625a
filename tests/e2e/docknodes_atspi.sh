#!/usr/bin/env bash
# The program as assistive technology sees it: a private session bus and
# accessibility bus, the program under Xvfb + icewm, and a python3-pyatspi
# client (atspi_client.py) that drives it through AT-SPI alone.
#
# Usage: docknodes_atspi.sh PROGRAM OUTPUT_DIR
# Re-runs itself inside dbus-run-session so that nothing reaches the
# caller's buses.
set -uo pipefail

program=$1
outdir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z "${DOCKNODES_ATSPI_INNER:-}" ]]; then
  for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    [[ -x $(command -v "$tool") ]] || { echo "atspi: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi: python3-pyatspi is missing (run scripts/install-deps.sh)" >&2; exit 1; }
  DOCKNODES_ATSPI_INNER=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=scripts/xsession.sh
source "$here/../../scripts/xsession.sh"
pids=()
trap 'xsession_kill_and_wait "${pids[@]}"; xsession_stop' EXIT
xsession_start || exit 1
mkdir -p "$outdir"

# The accessibility bus, started now rather than on the program's first
# question; the registry daemon is activated on it by the session bus.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$outdir/atspi-bus.log" 2>&1 &
pids+=("$!")
# In English whatever the desktop's language: the client reads the frame's
# parts by their English names.
LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$outdir/atspi-program.log" 2>&1 &
pids+=("$!")

# Debian's python3, which sees python3-pyatspi whatever python3 comes first
# on PATH.
/usr/bin/python3 "$here/atspi_client.py" 2>"$outdir/atspi-client.err" | tee "$outdir/atspi-client.log"
status=${PIPESTATUS[0]}
cat "$outdir/atspi-client.err" >&2
# libatspi drops a malformed event with a warning on the client's stderr:
# the client never hears of that change.
if grep -q "dbind-WARNING" "$outdir/atspi-client.err"; then
  echo "FAIL: the client was sent malformed events:"
  grep "dbind-WARNING" "$outdir/atspi-client.err"
  status=1
fi
if ! kill -0 "${pids[1]}" 2>/dev/null; then
  echo "FAIL: the program ended during the run; its log:"
  cat "$outdir/atspi-program.log"
  status=1
fi
exit "$status"
