#!/usr/bin/env bash
# Builds the metrics library (Release, in build-bench/) and bench/metrics_bench.cpp, and runs
# the microbenchmark of the metrics layer. Arguments go to the benchmark (--runs, --shapes).
set -euo pipefail
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target clusterscore_metrics -j 4 >/dev/null
mkdir -p "$BUILD/bench-tools"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -ffp-contract=off -I"$REPO/src" \
    -o "$BUILD/bench-tools/metrics_bench" "$BENCH/metrics_bench.cpp" \
    "$BUILD/src/libclusterscore_metrics.a" "$BUILD/src/libclusterscore_util.a" -pthread
"$BUILD/bench-tools/metrics_bench" "$@"
