#!/usr/bin/env bash
# Installs the Debian packages that are missing for one of two purposes:
#   scripts/install-deps.sh run    building and running the program (./run)
#   scripts/install-deps.sh test   that, plus the tests, sanitizer and fuzz
#                                  builds and the benchmarks (./test; default)
# Idempotent: does nothing when everything is present. Says what is missing
# and how to get it when it cannot install (not root, no package source).
#
# The test set brings three window managers, which register themselves as
# the system's x-window-manager / x-session-manager on install. The tests
# start them by name, so whatever the install adds to those alternatives is
# taken out again: the system's default window manager and session stay as
# they were.
set -euo pipefail

# One array per set: add a package to the set that needs it.
run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libx11-dev libfontconfig-dev fonts-dejavu-core
  qt6-translations-l10n
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  # The test builds link with lld (DOCKNODES_FAST_LINK): a dozen test
  # executables per build tree, each linked in a fraction of GNU ld's time.
  lld
  xvfb tigervnc-standalone-server x11-xserver-utils icewm openbox xfwm4 xdotool xclip x11-utils imagemagick
  python3 python3-pyatspi at-spi2-core dbus
  shellcheck desktop-file-utils time
  qt6ct
  # i3: a tiling manager that floats the program's windows and sets no
  # _NET_FRAME_EXTENTS (the e2e tests' *.i3 variants); mutter: the session
  # scenario once under GNOME's manager on X11 (e2e.session.mutter).
  i3-wm mutter
  # localedef and the locale sources: the right-to-left scenario runs the
  # program in ar_EG.UTF-8, compiled into the session's own folder.
  locales
  # A real input method for the typing scenario (e2e.ime): the daemon, its
  # Qt 6 front end and the pinyin engine.
  fcitx5 fcitx5-frontend-qt6 fcitx5-chinese-addons
  # KDE's window manager on X11 with its usual title bars: the floating
  # panel's minimise button after Dock/Float (e2e.minimise-after-float.kwin).
  kwin-x11 kwin-style-breeze
  # The desktop metadata's checks (appstreamcli) and the Debian package
  # built from the tree, checked and installed by ./test.
  appstream debhelper lintian
)
# The alternatives a desktop session picks its programs from.
session_alternatives=(x-window-manager x-session-manager x-terminal-emulator)

set_name=${1:-test}
case $set_name in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  cmd="apt-get install -y --no-install-recommends ${missing[*]}"
  {
    echo "install-deps: not root. As root, run:"
    echo "  $cmd"
    echo "for example with: su -c '$cmd'  (or sudo, where it is set up)"
  } >&2
  exit 1
fi

# The alternatives (paths) registered in a group, one a line; none when the
# group does not exist.
alternatives_of() {
  update-alternatives --query "$1" 2>/dev/null | sed -n 's/^Alternative: //p' || true
}
declare -A before
for group in "${session_alternatives[@]}"; do
  before[$group]=$(alternatives_of "$group")
done
# Takes out of each group what the install added: an automatic group then
# points where it did before, a manual one was never moved, and a group that
# did not exist is gone again.
restore_alternatives() {
  local group path
  for group in "${session_alternatives[@]}"; do
    while IFS= read -r path; do
      [[ -n $path ]] || continue
      grep -qxF -- "$path" <<<"${before[$group]}" && continue
      echo "install-deps: leaving $path out of $group (the default stays as it was)"
      update-alternatives --quiet --remove "$group" "$path"
    done <<<"$(alternatives_of "$group")"
  done
}

trap restore_alternatives EXIT

export DEBIAN_FRONTEND=noninteractive
# Waits for another apt or dpkg run to finish instead of failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=300)
apt_install() {
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}
if ! apt_install; then
  echo "install-deps: first attempt failed; refreshing the package lists"
  if ! "${apt[@]}" update || ! apt_install; then
    echo "install-deps: cannot install ${missing[*]}: no reachable package source?" >&2
    exit 1
  fi
fi
