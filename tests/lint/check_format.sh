#!/usr/bin/env bash
# Fails when a C or C++ source of the repository is not formatted the way
# the repository's .clang-format says, naming each place.
#
#   check_format.sh CLANG_FORMAT SOURCE_DIR
#
# In a git checkout the files are the tracked ones and the new ones not
# ignored; elsewhere every source outside build directories.
set -euo pipefail
clang_format=$1
source_dir=$2
cd "$source_dir"
if ! command -v "$clang_format" >/dev/null; then
  echo "check_format: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

patterns=('*.c' '*.h' '*.cc' '*.cpp' '*.cxx' '*.hpp')
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    [[ -f "$f" ]] && files+=("$f")
  done < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}")
else
  names=()
  for p in "${patterns[@]}"; do
    names+=(-o -name "$p")
  done
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(find . \( -name '.git' -o -name 'build*' \) -prune -o -type f \( -false "${names[@]}" \) -print0)
fi

if [[ ${#files[@]} -eq 0 ]]; then
  echo "check_format: no C or C++ sources found under $source_dir" >&2
  exit 1
fi
echo "check_format: $("$clang_format" --version)"
echo "check_format: ${#files[@]} files"
if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "check_format: format them with: clang-format -i FILE..." >&2
  exit 1
fi
