#!/usr/bin/env bash
# Fails when a name on the layer's internal side (layer/gui/internal/) breaks
# the naming style its .clang-tidy sets (readability-identifier-naming),
# naming each place. clang-tidy reads how each source is compiled from the
# build's compile database (CMAKE_EXPORT_COMPILE_COMMANDS).
#
#   check_naming.sh CLANG_TIDY SOURCE_DIR BUILD_DIR          the internal sources
#   check_naming.sh CLANG_TIDY CONFIG FILE -- FLAGS...      one file, given flags
#
# NAMING_JOBS (default 4) clang-tidy processes run side by side where the
# sources are checked one by one.
set -euo pipefail
clang_tidy=$1
if ! command -v "$clang_tidy" >/dev/null; then
  echo "check_naming: $clang_tidy not found (scripts/install-deps.sh installs clang-tidy)" >&2
  exit 1
fi
"$clang_tidy" --version | sed -n 's/^ *\(.*version.*\)/check_naming: \1/p' | head -n 1

if [[ ${4:-} == -- ]]; then
  config=$2 file=$3
  shift 4
  out=$("$clang_tidy" --quiet --config-file="$config" "$file" -- "$@" 2>&1) || true
  if echo "$out" | grep -E 'warning:|error:'; then
    exit 1
  fi
  exit 0
fi

source_dir=$2 build_dir=$3
internal=$source_dir/layer/gui/internal
if [[ ! -f $build_dir/compile_commands.json ]]; then
  echo "check_naming: no $build_dir/compile_commands.json (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 1
fi
mapfile -t files < <(find "$internal" -name '*.cpp' | sort)
if [[ ${#files[@]} == 0 ]]; then
  echo "check_naming: no sources under $internal" >&2
  exit 1
fi
echo "check_naming: ${#files[@]} sources under layer/gui/internal (their internal headers with them)"
# Each file takes the nearest .clang-tidy above it (the naming check looks
# per file), so the Qt and system headers a source includes are not judged.
# The internal folder's own must be the one that applies.
# Captured first: with pipefail, "clang-tidy | grep -q" fails now and then,
# when grep has matched and gone before clang-tidy has written everything.
config=$("$clang_tidy" --dump-config "${files[0]}" 2>/dev/null || true)
if [[ $config != *'readability-identifier-naming.MethodCase'* ]]; then
  echo "check_naming: clang-tidy does not take $internal/.clang-tidy for ${files[0]}" >&2
  exit 1
fi
# The build's precompiled headers are the compiler's own format, which
# clang-tidy cannot read: it gets the compile commands without them (every
# source includes what it uses itself).
#
# The sources are checked as one unit that includes them all, so that the
# Qt headers are parsed once rather than once per source (about a tenth of
# the processor time). The unit sits beside a copy of the internal folder's
# .clang-tidy, which it takes as the nearest; the sources and headers it
# includes take their own nearest, as when each is checked alone. Should
# the sources not compile as one unit (two of them defining the same
# file-level name, say), each is checked alone instead.
database=$(mktemp -d "${TMPDIR:-/tmp}/check_naming.XXXXXX")
trap 'rm -rf "$database"' EXIT
unit=$database/unit/naming_unit.cpp
mkdir -p "$database/unit"
cp "$internal/.clang-tidy" "$database/unit/.clang-tidy"
printf '#include "%s"\n' "${files[@]}" >"$unit"
python3 - "$build_dir/compile_commands.json" "$database" "${files[0]}" "$unit" <<'PY'
import json, os, re, sys
source, database, first, unit = sys.argv[1:5]
commands = json.load(open(source))
for c in commands:
    c["command"] = re.sub(r" -include \S*cmake_pch\.hxx| -Winvalid-pch", "", c["command"])
json.dump(commands, open(os.path.join(database, "compile_commands.json"), "w"))
like = next((c for c in commands if os.path.realpath(c["file"]) == os.path.realpath(first)), None)
if like is None:
    sys.exit("check_naming: %s is not in the compile database" % first)
command = like["command"].replace(like["file"], unit)
json.dump([{"directory": like["directory"], "command": command, "file": unit}],
          open(os.path.join(database, "unit", "compile_commands.json"), "w"))
PY
out=$("$clang_tidy" --quiet -p "$database/unit" "$unit" 2>&1 || true)
if echo "$out" | grep -q 'error:'; then
  echo "check_naming: the sources do not compile as one unit; each is checked alone:"
  echo "$out" | grep 'error:' | head -n 3
  out=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "${NAMING_JOBS:-4}" "$clang_tidy" --quiet -p "$database" 2>&1 || true)
fi
# Each header's findings come once per source that includes it: sorted out once.
findings=$(echo "$out" | grep -E 'warning:|error:' | sort -u || true)
if [[ -n $findings ]]; then
  echo "$findings"
  echo "check_naming: $(echo "$findings" | wc -l) names break the internal naming style (docs/architecture.md)" >&2
  exit 1
fi
echo "check_naming: every internal name keeps to the style"
