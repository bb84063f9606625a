#!/usr/bin/env bash
# Typing through a real input method while the panel moves: fcitx5 with its
# Qt 6 front end and the pinyin engine, on this scenario's own session bus
# with the profile in tests/data/fcitx5, and a python3-pyatspi client
# (ime_client.py) that composes with xdotool in the log and in a node's
# in-place editor, floating and docked, and presses Dock and Float through
# AT-SPI and with the mouse in the middle of the composition.
#
# Usage: docknodes_ime.sh PROGRAM OUTPUT_DIR
# Re-runs itself inside dbus-run-session so that nothing reaches the
# caller's buses or input method.
set -uo pipefail

program=$1
outdir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z "${DOCKNODES_IME_INNER:-}" ]]; then
  for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3 fcitx5 xdotool; do
    [[ -x $(command -v "$tool") ]] || { echo "ime: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
  done
  [[ -e /usr/lib/x86_64-linux-gnu/fcitx5/libpinyin.so || -n $(find /usr/lib -path '*fcitx5/libpinyin.so' -print -quit 2>/dev/null) ]] ||
    { echo "ime: fcitx5's pinyin engine is missing (run scripts/install-deps.sh)" >&2; exit 1; }
  [[ -n $(find /usr/lib -path '*qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so' -print -quit 2>/dev/null) ]] ||
    { echo "ime: fcitx5's Qt 6 front end is missing (run scripts/install-deps.sh)" >&2; exit 1; }
  DOCKNODES_IME_INNER=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=scripts/xsession.sh
source "$here/../../scripts/xsession.sh"
pids=()
trap 'xsession_kill_and_wait "${pids[@]}"; xsession_stop' EXIT
XSESSION_FIRST_DISPLAY=${E2E_DISPLAY:-90} xsession_start || exit 1
mkdir -p "$outdir"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$outdir/ime-atspi-bus.log" 2>&1 &
pids+=("$!")

# The input method's configuration is the test data's, in a home of its own.
export XDG_CONFIG_HOME=$xsession_home/config XDG_DATA_HOME=$xsession_home/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
cp -r "$here/../data/fcitx5" "$XDG_CONFIG_HOME/fcitx5"
# Only what typing pinyin into an X client needs: no tray, no cloud, no
# clipboard or other watchers.
fcitx5 ${DOCKNODES_IME_VERBOSE:+--verbose=*=5} --disable=all --enable=dbus,dbusfrontend,xcb,pinyin,keyboard,classicui,punctuation,pinyinhelper \
  >"$outdir/ime-fcitx5.log" 2>&1 &
pids+=("$!")
fcitx_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'
}
wait_until 20 fcitx_up || { echo "FAIL: fcitx5 did not come up on the session bus:"; cat "$outdir/ime-fcitx5.log"; exit 1; }
# fcitx5 takes its name on the bus before it has loaded the pinyin engine
# (a second or two later on a loaded machine); keys typed in between reach
# the program as plain keys or not at all. Its log says when the engine is in.
pinyin_loaded() { grep -q 'Loaded addon pinyin$' "$outdir/ime-fcitx5.log"; }
wait_until 30 pinyin_loaded || { echo "FAIL: fcitx5 did not load its pinyin engine:"; cat "$outdir/ime-fcitx5.log"; exit 1; }

LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx \
  "$program" >"$outdir/ime-program.log" 2>&1 &
pids+=("$!")

/usr/bin/python3 "$here/ime_client.py" 2>"$outdir/ime-client.err" | tee "$outdir/ime-client.log"
status=${PIPESTATUS[0]}
cat "$outdir/ime-client.err" >&2
if ! kill -0 "${pids[2]}" 2>/dev/null; then
  echo "FAIL: the program ended during the run; its log:"
  cat "$outdir/ime-program.log"
  status=1
fi
exit "$status"
