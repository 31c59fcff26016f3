#!/usr/bin/env bash
# Builds wijk-cloud and its load driver, then runs the driver (it starts wijk-cloud and nginx itself).
# Usage: bench/cloud_load.sh [BUILD_DIR] [driver options, e.g. --seconds 5 --clients 16,256 --only get]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j4 wijk-cloud bench_cloud_load
exec "$build/bench/bench_cloud_load" --cloud-exe "$build/wijk-cloud" "$@"
