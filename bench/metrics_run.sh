#!/usr/bin/env bash
# Builds the benchmark's programs (Release, in build-bench/; bench/CMakeLists.txt), and runs
# the microbenchmark of the metrics layer. Arguments go to the benchmark (--runs, --shapes).
set -euo pipefail
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
source "$BENCH/tools.sh"
mkdir -p "$BUILD"
build_bench_tools "$BUILD" "$BUILD/bench-build.log" || exit 1
"$TOOLS/metrics_bench" "$@"
