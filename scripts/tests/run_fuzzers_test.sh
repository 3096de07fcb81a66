#!/usr/bin/env bash
# run-fuzzers in builds that hold no fuzzer, or lack one it lists, in one whose only fuzzer
# passes, and in one where one fuzzer of several run side by side fails: only the one that passes
# ends with 0, and the failing fuzzer is named.
set -u
script=${1:?run-fuzzers}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {
  local want=$1 name=$2 build=$3
  "$script" "$build" 1 2 >"$work/out" 2>&1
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
mkdir -p "$work/several/tests/fuzz"
for f in first_fuzzer second_fuzzer third_fuzzer; do
  printf '#!/bin/sh\nsleep 0.2\nexit 0\n' >"$work/several/tests/fuzz/$f"
  echo "$f|$work" >>"$work/several/fuzzers.txt"
done
printf '#!/bin/sh\nexit 1\n' >"$work/several/tests/fuzz/second_fuzzer"
chmod +x "$work/several/tests/fuzz/"*
expect 1 NoListFile "$work/none"
expect 1 EmptyList "$work/empty"
expect 1 ListedButNotBuilt "$work/missing"
expect 0 OneFuzzerPasses "$work/one"
expect 1 OneOfSeveralFails "$work/several"
if ! grep -q "FAILED: second_fuzzer" "$work/out" || grep -q "FAILED: first_fuzzer\|FAILED: third_fuzzer" "$work/out"; then
  echo "FAIL OneOfSeveralFails: the report does not name just the failing fuzzer"; cat "$work/out"; fail=1
fi
exit $fail
