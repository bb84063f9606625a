#!/usr/bin/env bash
# check_naming_tree.sh CLANG_TIDY SOURCE_DIR: check_naming.sh's run over a
# tree must report a break in any of its sources and headers, both when the
# sources are checked as one unit and when they do not compile as one (then
# each is checked alone). A small tree in a scratch directory: the internal
# folder's .clang-tidy, a header and two sources, with a compile database.
set -euo pipefail
clang_tidy=$1 source_dir=$2
tree=$(mktemp -d "${TMPDIR:-/tmp}/check_naming_tree.XXXXXX")
trap 'rm -rf "$tree"' EXIT
internal=$tree/layer/gui/internal
mkdir -p "$internal" "$tree/build"
cp "$source_dir/layer/gui/internal/.clang-tidy" "$internal/"
cat >"$internal/Thing.h" <<'CPP'
#pragma once
struct Thing {
    int PascalMethod();
};
CPP
cat >"$internal/A.cpp" <<'CPP'
#include "Thing.h"
int Thing::PascalMethod() { return 1; }
CPP
cat >"$internal/B.cpp" <<'CPP'
#include "Thing.h"
int UseThing()
{
    Thing thing;
    int BadLocal = thing.PascalMethod();
    return BadLocal;
}
CPP
database() {
  python3 - "$tree" <<'PY'
import json, sys
tree = sys.argv[1]
json.dump([{"directory": tree + "/build", "file": f"{tree}/layer/gui/internal/{n}",
            "command": f"c++ -std=c++20 -c {tree}/layer/gui/internal/{n}"} for n in ("A.cpp", "B.cpp")],
          open(tree + "/build/compile_commands.json", "w"))
PY
}
database
status=0
# expect <what> <yes|no>: the check fails naming both breaks; yes when it
# must have checked the sources one by one.
expect() {
  local what=$1 alone=$2 out
  out=$(bash "$source_dir/tests/lint/check_naming.sh" "$clang_tidy" "$tree" "$tree/build" 2>&1) && {
    echo "FAIL: $what: the check passed"
    status=1
    return
  }
  for name in "method 'PascalMethod'" "local variable 'BadLocal'"; do
    if grep -q "invalid case style for $name" <<<"$out"; then
      echo "PASS: $what: names $name"
    else
      echo "FAIL: $what: does not name $name:"
      echo "$out"
      status=1
    fi
  done
  if grep -q "each is checked alone" <<<"$out"; then [[ $alone == yes ]]; else [[ $alone == no ]]; fi
  local mode=$?
  if [[ $mode -eq 0 ]]; then
    echo "PASS: $what: checked one by one: $alone"
  else
    echo "FAIL: $what: checked one by one is not $alone"
    status=1
  fi
}
expect "as one unit" no
# A file-level name both sources define: they no longer compile as one.
echo 'static int Shared() { return 0; }' | tee -a "$internal/A.cpp" >>"$internal/B.cpp"
expect "one by one" yes
exit $status
