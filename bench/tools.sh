# Sourced by the benchmark's scripts, with REPO set to the source tree: builds the benchmark's
# programs (bench/CMakeLists.txt, the target `bench`) in a Release build folder and sets TOOLS to
# the folder that holds them.
#
#   build_bench_tools BUILD LOG    configures BUILD if need be, builds, logs to LOG; TOOLS=BUILD/bench
build_bench_tools() {
    local build=$1 log=$2
    TOOLS=$build/bench
    { cmake -S "$REPO" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$build" --target bench --parallel 4; } >>"$log" 2>&1 || {
        echo "building the benchmark's programs in $build failed (see $log)" >&2
        return 1
    }
}
