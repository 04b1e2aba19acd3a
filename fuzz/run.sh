#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for SECONDS seconds (default 60).
#
#   fuzz/run.sh SECONDS [WORKERS]
#
# The corpus lives in fuzz/corpus-work/ (not committed) and starts from the fixture files and
# the regression inputs; crashes are written to fuzz/corpus-work/findings/. WORKERS (default 1,
# at most 3) fuzzing processes share the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
((workers >= 1 && workers <= 3)) || { echo "WORKERS must be 1 to 3" >&2; exit 2; }

packages=(cmake make clang libclang-rt-14-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCLUSTERSCORE_FUZZ=ON -DCLUSTERSCORE_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_scores --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

work=fuzz/corpus-work
mkdir -p "$work/corpus" "$work/findings"
# Seeds: every ordered pair of fixture files, packed as the target reads them (two bytes of
# piece sizes, the first file, the separator line "==", the second file), and the regressions.
fixtures=(tests/fixtures/*.txt)
for a in "${fixtures[@]}"; do
    for b in "${fixtures[@]}"; do
        seed="$work/corpus/seed-$(basename "$a" .txt)-$(basename "$b" .txt)"
        { printf '\003\001'; cat "$a"; printf '\n==\n'; cat "$b"; } >"$seed"
    done
done
if compgen -G 'tests/fixtures/regressions/*' >/dev/null; then
    cp tests/fixtures/regressions/* "$work/corpus/"
fi

"$build/fuzz/fuzz_scores" "$work/corpus" -dict=fuzz/tokens.dict -max_len=4096 \
    -max_total_time="$seconds" -fork="$workers" \
    -artifact_prefix="$work/findings/" -print_final_stats=1 -print_funcs=0
