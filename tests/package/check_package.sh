#!/usr/bin/env bash
# tests/package/check_package.sh <work-dir>: the Debian package from the
# tree. Copies the checkout's files (what git tracks, and new files it does
# not ignore: the tree as it stands, without build trees) into
# <work-dir>/docknodes, builds the binary package there with
# dpkg-buildpackage, checks it with lintian (no error, no warning), lists
# its files, then installs it on this machine, starts the installed
# /usr/bin/docknodes in a private X session (scripts/xsession.sh, display
# from E2E_DISPLAY), waits for both windows, closes the host and expects
# status 0. A package this script installed is purged again at the end,
# and after a pass only the package files and the logs stay in <work-dir>.
# Installing needs root; otherwise that part is skipped with the reason.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
work=$1
jobs=${JOBS:-$(nproc)}
# shellcheck source=tests/e2e/e2e_lib.sh
source "$src/tests/e2e/e2e_lib.sh"
e2e_set_name package

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || abort "package: $tool is missing (run scripts/install-deps.sh)"
done

# ---- build ------------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work/docknodes"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $src/$f || -L $src/$f ]] && printf '%s\0' "$f"; done |
    tar -C "$src" --null -T - -cf - | tar -C "$work/docknodes" -xf -
else
  # An unpacked tree without git: everything but the build trees.
  tar -C "$src" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/docknodes" -xf -
fi
if (cd "$work/docknodes" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/build.log" 2>&1; then
  pass "package: dpkg-buildpackage -us -uc -b built $(cd "$work" && echo ./*.deb)"
else
  tail -n 30 "$work/build.log"
  abort "package: dpkg-buildpackage failed (log: $work/build.log)"
fi
deb=$(ls "$work"/docknodes_*_*.deb)
changes=$(ls "$work"/docknodes_*.changes)

# ---- lintian ----------------------------------------------------------------
lintian_out=$(lintian --fail-on error,warning --display-info "$changes" 2>&1)
lintian_status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out")
echo "lintian: ${lintian_out:-(nothing to say)}"
! grep -q '^[EW]: ' <<<"$lintian_out" && [[ $lintian_status -eq 0 ]]
check $? "package: lintian reports no error and no warning (status $lintian_status)"

echo "package: files of $(basename "$deb"):"
dpkg-deb -c "$deb" | awk '{print "  " $NF}'

# ---- install and start --------------------------------------------------------
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: package: installing needs root; the installed program was not started"
  e2e_finish
fi
# One machine has one /usr/bin/docknodes: runs of this script at the same
# time (other checkouts' ./test) take turns from install to purge.
exec 9>/run/lock/docknodes-package-check
flock 9
installed_before=$(dpkg-query -W -f='${Status}' docknodes 2>/dev/null || true)
purge() {
  [[ $installed_before == "install ok installed" ]] && return
  apt-get -o DPkg::Lock::Timeout=300 purge -y docknodes >"$work/purge.log" 2>&1 ||
    echo "package: could not purge docknodes again (log: $work/purge.log)"
}
export DEBIAN_FRONTEND=noninteractive
if apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1; then
  pass "package: installed $(dpkg-query -W -f='${Package} ${Version}' docknodes)"
else
  tail -n 20 "$work/install.log"
  purge
  abort "package: apt-get install failed (log: $work/install.log)"
fi
trap 'e2e_stop_session; purge' EXIT
for f in /usr/bin/docknodes /usr/bin/formconv /usr/share/applications/org.example.docknodes.desktop \
  /usr/share/metainfo/org.example.docknodes.metainfo.xml /usr/share/man/man1/docknodes.1.gz; do
  [[ -e $f ]]
  check $? "package: $f installed"
done

e2e_start_session
trap 'e2e_stop_session; purge' EXIT
start_program /usr/bin/docknodes "$work/program.log"
wait_until 30 both_windows || abort "package: the installed program's windows did not appear ($waited): $(tail -n 5 "$work/program.log")"
read -r host _ <<<"$waited"
pass "package: the installed program shows both windows"
activate "$host"
close_active_window
wait_program_exit 20
status=$?
check $((status != 0)) "package: closing the host ends the installed program with status 0 (got $status)"
# The tree and its build are kept only to look into a failure; the package
# files and the logs stay.
[[ $e2e_failed -eq 0 ]] && rm -rf "$work/docknodes"
e2e_finish
