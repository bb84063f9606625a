#!/usr/bin/env bash
# The program exports its two form references, Form1 and Form2, as data in
# its dynamic symbol table (nm -D), so other code can find the windows.
set -uo pipefail
program=${1:?usage: check_exports.sh PROGRAM}
symbols=$(nm -D --defined-only "$program") || { echo "FAIL: nm -D $program failed"; exit 1; }
failed=0
for name in Form1 Form2; do
  line=$(awk -v n="$name" '$3 == n' <<<"$symbols")
  if [[ -n "$line" ]]; then
    echo "PASS: nm -D lists $name: $line"
  else
    echo "FAIL: nm -D does not list $name; defined dynamic symbols: $(awk '{print $3}' <<<"$symbols" | head -n 20 | xargs)"
    failed=$((failed + 1))
  fi
done
echo "exports: $((2 - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
