#!/usr/bin/env bash
# Benchmark of the named-reads path: clusterscore-convert on a truth table and a clustering
# tool's output, then clusterscore on the converted files, against the pandas yardstick
# named_pandas.py. See bench/README.md.
#
#   bench/named_run.sh [--reads 10000000] [--runs 3] [--pandas-runs 3]
#                      [--formats mmseqs,cdhit,uc,mmseqs-gz,cdhit-gz,uc-gz] [--cpus 0-3]
#                      [--keep-raw]
#
# CONVERT_BIN and CLUSTERSCORE_BIN override the binaries (default: built into build-bench/).
# --keep-raw appends to the timings of an earlier call instead of starting afresh, so that the
# formats can be timed in separate calls and tabled together.
set -euo pipefail

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
OUT=$BENCH/out/named
PY=/usr/bin/python3

READS=10000000
RUNS=3
PANDAS_RUNS=
FORMATS=mmseqs,cdhit,uc,mmseqs-gz,cdhit-gz,uc-gz
CPUS=
KEEP_RAW=0
SEED=20261222

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [[ $# -gt 0 ]]; do
    case $1 in
        --reads) READS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --pandas-runs) PANDAS_RUNS=$2; shift 2 ;;
        --formats) FORMATS=$2; shift 2 ;;
        --cpus) CPUS=$2; shift 2 ;;
        --keep-raw) KEEP_RAW=1; shift ;;
        -h | --help) usage ;;
        *) echo "named_run.sh: unknown option $1" >&2; usage 2 ;;
    esac
done
PANDAS_RUNS=${PANDAS_RUNS:-$RUNS}
DATA=$BENCH/data/named-$READS

die() { echo "named_run.sh: FAILED: $*" >&2; exit 1; }
PIN=()
[[ -n $CPUS ]] && PIN=(taskset -c "$CPUS")

# --- tools -----------------------------------------------------------------------------------
APT_UPDATED=0
apt_install() {
    [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null || return 1
    if [[ $APT_UPDATED -eq 0 ]]; then apt-get update -qq >&2 || return 1; APT_UPDATED=1; fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >&2
}
if [[ ! -x /usr/bin/time ]]; then
    apt_install time || die "/usr/bin/time is missing and package 'time' could not be installed"
fi
if ! $PY -c 'import pandas, scipy, sklearn' 2>/dev/null; then
    apt_install python3-pandas python3-scipy python3-sklearn ||
        die "pandas/scipy/scikit-learn for $PY are missing and could not be installed"
fi

mkdir -p "$DATA" "$OUT"
# generate_named, built by CMake (bench/CMakeLists.txt) into $BUILD/bench.
source "$BENCH/tools.sh"
: >"$OUT/build.log"
build_bench_tools "$BUILD" "$OUT/build.log" || die "the benchmark's programs did not build"

# The binaries' place in the build tree may change: look them up by name.
find_binary() { find "$BUILD" -path "$TOOLS" -prune -o -name "$1" -type f -perm -u+x -print | head -n 1; }
if [[ -z ${CONVERT_BIN:-} || -z ${CLUSTERSCORE_BIN:-} ]]; then
    cmake --build "$BUILD" --target clusterscore clusterscore-convert --parallel 6 \
        >>"$OUT/build.log" 2>&1 ||
        die "building from $REPO failed (see $OUT/build.log); set CONVERT_BIN and CLUSTERSCORE_BIN"
fi
CONVERT=${CONVERT_BIN:-$(find_binary clusterscore-convert)}
SCORE=${CLUSTERSCORE_BIN:-$(find_binary clusterscore)}
[[ -n $CONVERT && -x $CONVERT ]] || die "no clusterscore-convert binary (${CONVERT:-none found})"
[[ -n $SCORE && -x $SCORE ]] || die "no clusterscore binary (${SCORE:-none found})"

# --- data ------------------------------------------------------------------------------------
TRUTH=$DATA/truth.tsv
declare -A RUN_FILE=([mmseqs]=$DATA/clu.tsv [cdhit]=$DATA/run.clstr [uc]=$DATA/run.uc)

# Regenerates when the generator or its arguments changed; compresses with gzip's default
# level, the files in parallel.
ensure_data() {
    local args="--reads $READS --seed $SEED" stamp file
    stamp="$(cat "$BENCH/generate_named.cpp" "$BENCH/cluster_model.hpp" | sha256sum |
        cut -c1-16) $args"
    if [[ ! -f $DATA/stamp || "$(cat "$DATA/stamp")" != "$stamp" ]]; then
        rm -f "$DATA/stamp" "$DATA"/*.gz
        echo "generating $DATA ($args)"
        # shellcheck disable=SC2086
        "$TOOLS/generate_named" $args --truth "$TRUTH" --mmseqs "${RUN_FILE[mmseqs]}" \
            --cdhit "${RUN_FILE[cdhit]}" --uc "${RUN_FILE[uc]}" --meta "$DATA/meta"
        echo "$stamp" >"$DATA/stamp"
    fi
    local -a pids=()
    for file in "$TRUTH" "${RUN_FILE[@]}"; do
        if [[ ! -s $file.gz || $file -nt $file.gz ]]; then
            echo "compressing $file"
            { gzip -c "$file" >"$file.gz.tmp" && mv "$file.gz.tmp" "$file.gz"; } &
            pids+=($!)
        fi
    done
    for pid in "${pids[@]}"; do wait "$pid" || die "gzip failed"; done
}
ensure_data

# Inputs of a format name: mmseqs -> the plain files, mmseqs-gz -> their gzip copies.
truth_of() { [[ $1 == *-gz ]] && echo "$TRUTH.gz" || echo "$TRUTH"; }
run_of() { [[ $1 == *-gz ]] && echo "${RUN_FILE[${1%-gz}]}.gz" || echo "${RUN_FILE[$1]}"; }
outputs_of() {  # the two cluster files the converter writes for a format, into directory $2
    local run
    run=$(basename "$(run_of "$1")")
    echo "$2/truth.tsv.clusters $2/${run%.gz}.clusters"
}

IFS=',' read -r -a FORMAT_LIST <<<"$FORMATS"
for format in "${FORMAT_LIST[@]}"; do
    [[ -n ${RUN_FILE[${format%-gz}]:-} ]] || die "unknown format $format"
done

# --- reports ---------------------------------------------------------------------------------
# The converted files scored by clusterscore and the pandas yardstick on the named files must
# print the same bytes; every format describes the same clustering, so all reports agree.
CHECK=$OUT/check
mkdir -p "$CHECK"
for format in "${FORMAT_LIST[@]}"; do
    kind=${format%-gz}
    rm -rf "${CHECK:?}/$format"
    "$CONVERT" -o "$CHECK/$format" "truth:$(truth_of "$format")" "$kind:$(run_of "$format")" \
        2>"$CHECK/$format.convert.err" || { cat "$CHECK/$format.convert.err" >&2; die "$format: conversion failed"; }
    # shellcheck disable=SC2046
    "$SCORE" $(outputs_of "$format" "$CHECK/$format") >"$CHECK/$format.clusterscore" ||
        die "$format: clusterscore failed"
    $PY "$BENCH/named_pandas.py" "truth:$(truth_of "$format")" "$kind:$(run_of "$format")" \
        >"$CHECK/$format.pandas" || die "$format: named_pandas.py failed"
    if ! cmp -s "$CHECK/$format.clusterscore" "$CHECK/$format.pandas"; then
        diff "$CHECK/$format.clusterscore" "$CHECK/$format.pandas" >&2 || true
        die "$format: the reports of clusterscore and named_pandas.py differ"
    fi
    cmp -s "$CHECK/$format.clusterscore" "$CHECK/${FORMAT_LIST[0]}.clusterscore" ||
        die "$format does not score as ${FORMAT_LIST[0]}, though both hold the same clustering"
    echo "agree: $format (clusterscore after conversion, named_pandas.py): $(tr '\n' ' ' <"$CHECK/$format.pandas")"
done

# --- timing ----------------------------------------------------------------------------------
RAW=$OUT/raw.tsv
[[ $KEEP_RAW -eq 1 ]] || : >"$RAW"
measure() {  # measure FORMAT COMMAND RUN ARGV...: one timed run appended to $RAW
    local format=$1 command=$2 run=$3 start end timing status=0
    shift 3
    start=$EPOCHREALTIME
    /usr/bin/time -f '%e %M' -o "$OUT/time.tmp" "${PIN[@]}" "$@" >/dev/null 2>"$OUT/stderr.tmp" ||
        status=$?
    end=$EPOCHREALTIME
    timing=$(tail -n 1 "$OUT/time.tmp")
    [[ $status -eq 0 ]] || { cat "$OUT/stderr.tmp" >&2; die "$format: $command exited $status"; }
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$format" "$command" "$run" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" \
        "${timing% *}" "${timing#* }" "$status" >>"$RAW"
}

# The whole path as a user runs it: one shell running the two programs in turn. Its peak RSS
# is the larger of theirs; the shell adds a few milliseconds.
# shellcheck disable=SC2016  # expanded by that shell, from its arguments
WHOLE='"$1" -o "$2" "truth:$3" "$4:$5" && "$6" "$7" "$8"'
WORK=$OUT/work
cat "$TRUTH"* "${RUN_FILE[@]}" "$DATA"/*.gz >/dev/null  # warm the page cache
for run in $(seq 1 "$RUNS"); do
    for format in "${FORMAT_LIST[@]}"; do
        echo "timing $format, round $run of $RUNS"
        kind=${format%-gz}
        truth=$(truth_of "$format")
        input=$(run_of "$format")
        rm -rf "${WORK:?}"
        measure "$format" convert "$run" "$CONVERT" -o "$WORK" "truth:$truth" "$kind:$input"
        # shellcheck disable=SC2046
        measure "$format" score "$run" "$SCORE" $(outputs_of "$format" "$CHECK/$format")
        rm -rf "${WORK:?}"
        # shellcheck disable=SC2046
        measure "$format" whole "$run" bash -c "$WHOLE" whole "$CONVERT" "$WORK" "$truth" \
            "$kind" "$input" "$SCORE" $(outputs_of "$format" "$WORK")
        if [[ $run -le $PANDAS_RUNS ]]; then
            measure "$format" pandas "$run" $PY "$BENCH/named_pandas.py" "truth:$truth" \
                "$kind:$input"
        fi
    done
done
rm -rf "${WORK:?}" "$OUT/time.tmp" "$OUT/stderr.tmp"

{
    echo "# Named-reads benchmark results"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores${CPUS:+ (pinned to $CPUS)}," \
        "$READS reads; converter: $CONVERT, scorer: $SCORE"
    echo
    $PY "$BENCH/named_report.py" "$RAW" "$DATA"
} >"$OUT/results.md"
cat "$OUT/results.md"
