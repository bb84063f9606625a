#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the executable,
# the desktop entry and the icon land where a desktop finds them, that the
# executable is stripped, and that the entry is valid and starts the
# installed program by name with our icon.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() { if [[ -e "$prefix/$1" ]]; then echo "PASS: $1"; else echo "FAIL: $1 missing"; fail=1; fi; }
need bin/docknodes
need share/applications/docknodes.desktop
need share/icons/hicolor/32x32/apps/docknodes.png
[[ -x "$prefix/bin/docknodes" ]] || { echo "FAIL: bin/docknodes not executable"; fail=1; }

# Stripped: no symbol table and no debug information, only the dynamic
# symbols the program exports.
sections=$(readelf -SW "$prefix/bin/docknodes" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p' || true)
if [[ -z $sections ]]; then
  echo "FAIL: bin/docknodes: readelf (binutils) lists no sections"; fail=1
elif grep -qxE '\.symtab|\.debug_.*' <<<"$sections"; then
  echo "FAIL: bin/docknodes is not stripped: $(grep -xE '\.symtab|\.debug_.*' <<<"$sections" | tr '\n' ' ')"; fail=1
else
  echo "PASS: bin/docknodes is stripped ($(stat -c %s "$prefix/bin/docknodes") bytes)"
fi

entry="$prefix/share/applications/docknodes.desktop"
if out=$(desktop-file-validate "$entry" 2>&1) && [[ -z $out ]]; then
  echo "PASS: desktop-file-validate has nothing to say of the entry"
else
  echo "FAIL: desktop-file-validate (desktop-file-utils): ${out:-not found}"; fail=1
fi
for line in "Type=Application" "Exec=docknodes" "Icon=docknodes" "Terminal=false"; do
  if grep -qx "$line" "$entry"; then echo "PASS: entry has $line"; else echo "FAIL: entry lacks $line"; fail=1; fi
done
# The icon is a 32x32 PNG: signature, then the IHDR's width and height.
if [[ $(head -c 8 "$prefix/share/icons/hicolor/32x32/apps/docknodes.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a &&
      $(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/32x32/apps/docknodes.png" | tr -s ' ') == " 0 0 0 32 0 0 0 32" ]]; then
  echo "PASS: icon is a 32x32 PNG"
else
  echo "FAIL: icon is not a 32x32 PNG"; fail=1
fi
exit $fail
