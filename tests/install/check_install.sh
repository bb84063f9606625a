#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the executables,
# the desktop entry, the icons, the AppStream metadata and the manual pages
# land where a desktop and its tools find them, under the one application
# ID, that the executables are stripped, and that the entry is valid and
# starts the installed program by name with our icon.
set -euo pipefail
build=$1
id=$2  # the application ID the files are named by
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() { if [[ -e "$prefix/$1" ]]; then echo "PASS: $1"; else echo "FAIL: $1 missing"; fail=1; fi; }
need bin/docknodes
need bin/formconv
need "share/applications/$id.desktop"
need "share/metainfo/$id.metainfo.xml"
need "share/icons/hicolor/scalable/apps/$id.svg"
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do need "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
need share/man/man1/docknodes.1
need share/man/man1/formconv.1
for program in docknodes formconv; do
  [[ -x "$prefix/bin/$program" ]] || { echo "FAIL: bin/$program not executable"; fail=1; }
done

# Stripped: no symbol table and no debug information, only the dynamic
# symbols the program exports.
for program in docknodes formconv; do
  sections=$(readelf -SW "$prefix/bin/$program" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p' || true)
  if [[ -z $sections ]]; then
    echo "FAIL: bin/$program: readelf (binutils) lists no sections"; fail=1
  elif grep -qxE '\.symtab|\.debug_.*' <<<"$sections"; then
    echo "FAIL: bin/$program is not stripped: $(grep -xE '\.symtab|\.debug_.*' <<<"$sections" | tr '\n' ' ')"; fail=1
  else
    echo "PASS: bin/$program is stripped ($(stat -c %s "$prefix/bin/$program") bytes)"
  fi
done

entry="$prefix/share/applications/$id.desktop"
if out=$(desktop-file-validate "$entry" 2>&1) && [[ -z $out ]]; then
  echo "PASS: desktop-file-validate has nothing to say of the entry"
else
  echo "FAIL: desktop-file-validate (desktop-file-utils): ${out:-not found}"; fail=1
fi
for line in "Type=Application" "Exec=docknodes" "Icon=$id" "Terminal=false"; do
  if grep -qx "$line" "$entry"; then echo "PASS: entry has $line"; else echo "FAIL: entry lacks $line"; fail=1; fi
done
# Each icon is a PNG of its size: signature, then the IHDR's width and height.
for size in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  want=$(printf ' 0 0 %d %d 0 0 %d %d' $((size / 256)) $((size % 256)) $((size / 256)) $((size % 256)))
  if [[ -f $png && $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a &&
        $(od -An -tu1 -j16 -N8 "$png" | tr -s ' ') == "$want" ]]; then
    echo "PASS: icon ${size}x${size} is a PNG of that size"
  else
    echo "FAIL: icon ${size}x${size} is not a ${size}x${size} PNG"; fail=1
  fi
done
# The metadata launches the desktop entry it is installed beside.
if grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" &&
   grep -qF "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml"; then
  echo "PASS: metainfo has the ID $id and launches $id.desktop"
else
  echo "FAIL: metainfo's ID or launchable is not $id"; fail=1
fi
exit $fail
