#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: does nothing when everything is present. Says what is missing
# and how to get it when it cannot install (not root, no package source).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libx11-dev libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb icewm openbox xfwm4 xdotool xclip x11-utils imagemagick
  python3 python3-pyatspi at-spi2-core dbus
  shellcheck
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: not root; install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  echo "install-deps: first attempt failed; refreshing the package lists"
  if ! apt-get update || ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    echo "install-deps: cannot install ${missing[*]}: no reachable package source?" >&2
    exit 1
  fi
fi
