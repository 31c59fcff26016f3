#!/usr/bin/env bash
# Builds the rules fuzzer with clang (libFuzzer, address and undefined-behaviour sanitizers) and runs
# it for a while, seeded with the shipped rules.
# Usage: tests/fuzz/run_rules_fuzzer.sh [SECONDS] [extra libFuzzer options]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
out=${WIJK_FUZZ_DIR:-$root/build/fuzz}
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -I"$root/tests" -I"$root/server/lib" \
  "$root/tests/fuzz/rules_fuzzer.cpp" "$root"/server/lib/rules_*.cpp "$root/server/lib/tree.cpp" \
  -o "$out/rules_fuzzer"
printf '\0' | cat - "$root/data/rules.json" > "$out/corpus/shipped"
printf "xauth != null && newData.child('a').val() == \$uid + ' ' + \$id" > "$out/corpus/expression"
exec "$out/rules_fuzzer" "$out/corpus" -max_total_time="$seconds" -max_len=8192 -artifact_prefix="$out/" "$@"
