#!/usr/bin/env bash
# run-fuzzers in builds that hold no fuzzer, or lack one it lists, and in one whose only fuzzer
# passes: only the last ends with 0.
set -u
script=${1:?run-fuzzers}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {
  local want=$1 name=$2 build=$3
  "$script" "$build" 1 >"$work/out" 2>&1
  local got=$?
  if { [ "$want" = 0 ] && [ "$got" != 0 ]; } || { [ "$want" != 0 ] && [ "$got" = 0 ]; }; then
    echo "FAIL $name: exit $got"; cat "$work/out"; fail=1
  else
    echo "ok $name: exit $got"
  fi
}
mkdir -p "$work/none" "$work/empty" "$work/missing" "$work/one/tests/fuzz"
: >"$work/empty/fuzzers.txt"
echo "gone_fuzzer|$work" >"$work/missing/fuzzers.txt"
printf '#!/bin/sh\nexit 0\n' >"$work/one/tests/fuzz/fine_fuzzer"
chmod +x "$work/one/tests/fuzz/fine_fuzzer"
echo "fine_fuzzer|$work" >"$work/one/fuzzers.txt"
expect 1 NoListFile "$work/none"
expect 1 EmptyList "$work/empty"
expect 1 ListedButNotBuilt "$work/missing"
expect 0 OneFuzzerPasses "$work/one"
exit $fail
