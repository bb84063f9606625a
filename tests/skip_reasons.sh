#!/usr/bin/env bash
# tests/skip_reasons.sh <build-dir>: after a ctest run, one line per test
# that skipped itself or some of its cases, with the reason the test gave:
# GoogleTest's GTEST_SKIP() message (ctest lists such a test under "did not
# run" without it) and the "SKIP: ..." lines a scenario prints for a case it
# cannot drive. Reads ctest's log of the last run; prints nothing when
# nothing was skipped.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; reason = ""; inskip = 0; next }
  # GoogleTest: "<file>:<line>: Skipped", the message, then "[  SKIPPED ] <name> (<n> ms)".
  /: Skipped$/ { inskip = 1; reason = ""; next }
  inskip && /^\[  SKIPPED \] / { print "skipped: " test ": " (reason == "" ? "(no reason given)" : reason); inskip = 0; next }
  inskip { reason = (reason == "" ? $0 : reason " " $0); next }
  /^SKIP: / { sub(/^SKIP: /, ""); print "skipped case: " test ": " $0 }
' "$log"
