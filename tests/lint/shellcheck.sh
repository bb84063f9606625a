#!/usr/bin/env bash
# Every shell script of the repository through shellcheck, at its default
# severity, following the files each one sources.
#
# Usage: shellcheck.sh SOURCE_DIR
# Runs from the top of the tree, where the scripts' "shellcheck source="
# directives are rooted.
set -euo pipefail

cd "$1"
command -v shellcheck >/dev/null ||
  { echo "shellcheck is missing (run scripts/install-deps.sh)" >&2; exit 1; }

scripts=(run test .ci/run scripts/*.sh bench/*.sh)
mapfile -t -O "${#scripts[@]}" scripts < <(find tests -name '*.sh' | sort)
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck --external-sources "${scripts[@]}"
