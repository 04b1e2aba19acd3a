#!/usr/bin/env bash
# What naming a run's first lacking read and its first read outside the reference costs
# clusterscore-report: the benchmark's named pair, and the two cases where the name is found
# last (a run that lacks only the reference's last read; a run whose one read outside the
# reference is its last line), each timed against another clusterscore-report side by side.
#
#   bench/summary_names.sh REPORT BASELINE [--reads 10000000] [--runs 7] [--threads 15,2]
#
# REPORT and BASELINE are two clusterscore-report binaries (this tree's and an earlier commit's,
# say). Each call is a bare process timed with bash's EPOCHREALTIME, A and B in turn, page
# cache warm; the script checks that both print the same table and prints each case's medians
# and the median of the A/B ratios, pair by pair.
set -euo pipefail

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
REPORT=${1:?usage: summary_names.sh REPORT BASELINE [--reads N] [--runs N] [--threads LIST]}
BASELINE=${2:?usage: summary_names.sh REPORT BASELINE [--reads N] [--runs N] [--threads LIST]}
shift 2
READS=10000000
RUNS=7
THREADS=15,2
while [[ $# -gt 0 ]]; do
    case $1 in
        --reads) READS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --threads) THREADS=$2; shift 2 ;;
        *) echo "summary_names.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

DATA=$BENCH/data/summary-names-$READS
mkdir -p "$DATA"
if [[ ! -s $DATA/clu.tsv ]]; then
    # generate_named, built by CMake (bench/CMakeLists.txt) into build-bench/bench.
    source "$BENCH/tools.sh"
    build_bench_tools "$BUILD" "$DATA/build.log" || exit 1
    "$TOOLS/generate_named" --reads "$READS" --seed 20261222 --truth "$DATA/truth.tsv" \
        --mmseqs "$DATA/clu.tsv" >/dev/null
    # Every reference read but the last, so that the one lacking read is found last.
    head -n -1 "$DATA/truth.tsv" >"$DATA/all_but_last.tsv"
    # The run's reads that the reference holds, then one that it lacks, last.
    cut -f1 "$DATA/truth.tsv" | awk 'NR == FNR { known[$1] = 1; next } $2 in known' - \
        "$DATA/clu.tsv" >"$DATA/one_outside.tsv"
    printf '%s\tzz-outside-read;size=1\n' "$(tail -n 1 "$DATA/one_outside.tsv" | cut -f1)" \
        >>"$DATA/one_outside.tsv"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() {  # seconds COMMAND...: the wall time of one bare run
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

printf '%-28s %8s %10s %10s %8s\n' case threads report baseline ratio
for run in mmseqs:clu.tsv truth:all_but_last.tsv mmseqs:one_outside.tsv; do
    for threads in ${THREADS//,/ }; do
        call=(-t "$threads" "truth:$DATA/truth.tsv" "${run%%:*}:$DATA/${run#*:}")
        cmp -s <("$REPORT" "${call[@]}" 2>/dev/null) <("$BASELINE" "${call[@]}" 2>/dev/null) ||
            { echo "summary_names.sh: the two reports differ on $run" >&2; exit 1; }
        a=() b=() r=()
        for ((i = 0; i < RUNS; ++i)); do
            a+=("$(seconds "$REPORT" "${call[@]}")")
            b+=("$(seconds "$BASELINE" "${call[@]}")")
            r+=("$(awk -v a="${a[-1]}" -v b="${b[-1]}" 'BEGIN { printf "%.4f\n", a / b }')")
        done
        printf '%-28s %8s %10s %10s %8s\n' "$run" "$threads" \
            "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%s\n' "${b[@]}" | median)" \
            "$(printf '%s\n' "${r[@]}" | median)"
    done
done
