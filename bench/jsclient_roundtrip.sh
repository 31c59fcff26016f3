#!/usr/bin/env bash
# Builds wijk-cloud, then times the hosted client library's set-then-onValue round trip against it
# (the library from tests/jsclient, installed by scripts/setup).
# Usage: bench/jsclient_roundtrip.sh [BUILD_DIR] [--rounds N] [--warmup N] [--sync normal|full]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
if [ ! -d "$root/tests/jsclient/node_modules" ]; then
  echo "jsclient_roundtrip: tests/jsclient has no packages; run bash scripts/setup first" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j4 wijk-cloud
WIJK_CLOUD_EXE="$build/wijk-cloud" exec node "$root/bench/jsclient_roundtrip.mjs" "$@"
