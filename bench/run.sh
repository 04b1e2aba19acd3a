#!/usr/bin/env bash
# Benchmark of clusterscore against a straightforward C++ yardstick, a Python peer, `wc -l` and
# `cat`. See bench/README.md.
#
#   bench/run.sh [--sizes 1M,10M,50M,10M-dense,10M-unrelated,many-small,10M-gz] [--runs 5]
#                [--skip-slow] [--tool-only] [--cpus 0-3] [--no-python] [--self-check]
#
# CLUSTERSCORE_BIN overrides the binary (default: build-bench/src/clusterscore, built here);
# BASELINE_BIN names a second clusterscore binary, timed beside it as "baseline".
set -euo pipefail

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
DATA=$BENCH/data
OUT=$BENCH/out
PY=/usr/bin/python3

SETS=1M,10M,50M,10M-dense,10M-unrelated,many-small,10M-gz
RUNS=5
SKIP_SLOW=0
TOOL_ONLY=0
SELF_CHECK=0
USE_PYTHON=1
CPUS=
SEED=20261222
# The yardstick's dense rows take 8 * clusters1 * clusters2 bytes at most; above this it is not run.
DENSE_LIMIT=$((4 * 1024 * 1024 * 1024))

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [[ $# -gt 0 ]]; do
    case $1 in
        --sizes | --sets) SETS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --skip-slow) SKIP_SLOW=1; shift ;;
        --tool-only) TOOL_ONLY=1; shift ;;
        --cpus) CPUS=$2; shift 2 ;;
        --no-python) USE_PYTHON=0; shift ;;
        --self-check) SELF_CHECK=1; shift ;;
        -h | --help) usage ;;
        *) echo "run.sh: unknown option $1" >&2; usage 2 ;;
    esac
done

die() { echo "run.sh: FAILED: $*" >&2; exit 1; }
note() { echo "note: $*" >&2; }
# Pinning applies to this shell, whose children inherit it, so that no timed command runs under
# a wrapper of its own.
if [[ -n $CPUS ]]; then taskset -cp "$CPUS" $$ >/dev/null || die "cannot pin to cpus $CPUS"; fi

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
if [[ $USE_PYTHON -eq 1 ]] && ! $PY -c 'import numpy, scipy, sklearn' 2>/dev/null; then
    apt_install python3-numpy python3-scipy python3-sklearn || true
    if ! $PY -c 'import numpy, scipy, sklearn' 2>/dev/null; then
        note "numpy/scipy/scikit-learn for $PY unavailable: the Python peer is skipped"
        USE_PYTHON=0
    fi
fi

mkdir -p "$DATA" "$OUT"
# generate and straightforward, built by CMake (bench/CMakeLists.txt) into $BUILD/bench.
source "$BENCH/tools.sh"
: >"$OUT/build.log"
build_bench_tools "$BUILD" "$OUT/build.log" || die "the benchmark's programs did not build"

if [[ -n ${CLUSTERSCORE_BIN:-} ]]; then
    TOOL=$CLUSTERSCORE_BIN
else
    TOOL=$BUILD/src/clusterscore
    if ! cmake --build "$BUILD" --target clusterscore -j 4 >>"$OUT/build.log" 2>&1; then
        TOOL=
        note "building clusterscore from $REPO failed (see $OUT/build.log); set CLUSTERSCORE_BIN"
    fi
fi
if [[ -n $TOOL && ! -x $TOOL ]]; then die "clusterscore binary $TOOL is not executable"; fi
BASELINE=${BASELINE_BIN:-}
if [[ -n $BASELINE && ! -x $BASELINE ]]; then die "baseline binary $BASELINE is not executable"; fi
[[ -n $TOOL || $SELF_CHECK -eq 1 ]] || die "no clusterscore binary"

# --- reports ---------------------------------------------------------------------------------
# agree NAME REF EVAL [EXPECTED_REPORT]: every implementation prints the same bytes (or all fail).
agree() {
    local name=$1 ref=$2 eval=$3 expected=${4:-} dir=$OUT/check
    mkdir -p "$dir"
    local -a names=() statuses=()
    run_one() {
        local who=$1; shift
        names+=("$who")
        local status=0
        "$@" >"$dir/$name.$who" 2>"$dir/$name.$who.err" || status=1
        statuses+=("$status")
    }
    [[ -n $TOOL ]] && run_one clusterscore "$TOOL" "$ref" "$eval"
    [[ -n $TOOL ]] && run_one clusterscore-pipe "$TOOL" <(cat "$ref") <(cat "$eval")
    [[ -n $BASELINE ]] && run_one baseline "$BASELINE" "$ref" "$eval"
    [[ ${SKIP_YARDSTICK:-0} -eq 0 ]] &&
        run_one straightforward "$TOOLS/straightforward" "$ref" "$eval"
    [[ $USE_PYTHON -eq 1 && ${SKIP_PEER:-0} -eq 0 ]] &&
        run_one python-peer $PY "$BENCH/python_peer.py" "$ref" "$eval"
    local i first=${names[0]}
    for i in "${!names[@]}"; do
        if [[ ${statuses[i]} != "${statuses[0]}" ]]; then
            die "$name: ${names[i]} exit status ${statuses[i]}, $first ${statuses[0]}"
        fi
        if [[ ${statuses[0]} -eq 0 ]] && ! cmp -s "$dir/$name.$first" "$dir/$name.${names[i]}"; then
            diff "$dir/$name.$first" "$dir/$name.${names[i]}" >&2 || true
            die "$name: reports of $first and ${names[i]} differ"
        fi
    done
    if [[ -n $expected && "$(cat "$dir/$name.$first")" != "$expected" ]]; then
        die "$name: expected $(echo "$expected" | tr '\n' ' ')," \
            "got $(tr '\n' ' ' <"$dir/$name.$first")"
    fi
    local outcome=report
    [[ ${statuses[0]} -ne 0 ]] && outcome="error"
    echo "agree: $name (${names[*]}): same $outcome"
}

self_check() {
    local dir=$OUT/self-check
    mkdir -p "$dir"
    # shellcheck disable=SC2059  # the cases are written as printf formats: \n, \r, \t
    pair() { printf -- "$2" >"$dir/$1.ref"; printf -- "$3" >"$dir/$1.eval"; }
    report() { printf 'Sensitivity %s\nPrecision %s\nF-measure %s' "$1" "$2" "$3"; }
    pair split '1 2 3\n4 5\n' '1 2\n3 4 5\n'
    agree split "$dir/split.ref" "$dir/split.eval" "$(report 0.8 0.8 0.8)"
    pair float-order '1 2 3 4 5 6 7 8\n9\n' '1 2 3 4 5 6 7 8 9\n'
    agree float-order "$dir/float-order.ref" "$dir/float-order.eval" "$(report 1 0.888889 0.941177)"
    pair duplicate '1 1' '1 1'
    agree duplicate "$dir/duplicate.ref" "$dir/duplicate.eval" "$(report 0.5 0.5 0.5)"
    pair disjoint '1\n' '2\n'
    agree disjoint "$dir/disjoint.ref" "$dir/disjoint.eval" "$(report 0 0 -nan)"
    pair empty '' ''
    agree empty "$dir/empty.ref" "$dir/empty.eval" "$(report -nan -nan -nan)"
    pair second-empty '1 2\n' '\n\n'
    agree second-empty "$dir/second-empty.ref" "$dir/second-empty.eval" "$(report 0 -nan -nan)"
    local -a cases=(
        'blank-lines|\n\n1 2 \n\n3\n|3 \n\n2 1'
        'negative|-1 5 -2147483648|-1 5\n-2147483648 2147483647'
        'stoi-rest|1x 2\r\n\t3 +4|1 2\r 3\n4abc'
        'first-occurrence|1 2\n3 1 2\n|1 3\n2 2 1'
        'no-last-newline|1 2\n3|1\n2 3'
        'error-double-space|1  2|1 2'
        'error-leading-space| 1|1'
        'error-range|2147483648|1'
        'error-letters|1\nabc|1'
    )
    local entry name
    for entry in "${cases[@]}"; do
        IFS='|' read -r name ref eval <<<"$entry"
        pair "$name" "$ref" "$eval"
        agree "$name" "$dir/$name.ref" "$dir/$name.eval"
    done
    local mode ids n
    for mode in realistic many-small unrelated; do
        for ids in scattered dense; do
            # many-small stays tiny: the yardstick's dense rows grow with clusters squared
            for n in 1000 $([[ $mode == realistic ]] && echo 30000 || echo 5000); do
                name=$mode-$ids-$n
                "$TOOLS/generate" --reads "$n" --mode $mode --ids $ids --seed $SEED \
                    --ref "$dir/$name.ref" --eval "$dir/$name.eval"
                agree "$name" "$dir/$name.ref" "$dir/$name.eval"
            done
        done
    done
    echo "self-check passed"
}

if [[ $SELF_CHECK -eq 1 ]]; then
    self_check
    exit 0
fi

# --- data ------------------------------------------------------------------------------------
reads_of() {  # 10M -> 10000000
    local size=${1%%-*}
    case $size in
        *K) echo $((${size%K} * 1000)) ;;
        *M) echo $((${size%M} * 1000000)) ;;
        *) echo "$size" ;;
    esac
}

generator_args() {  # the generator's arguments for a data set name
    case $1 in
        many-small) echo "--reads 2000000 --mode many-small --ids scattered" ;;
        *-dense) echo "--reads $(reads_of "$1") --mode realistic --ids dense" ;;
        *-unrelated) echo "--reads $(reads_of "$1") --mode unrelated --ids scattered" ;;
        *) echo "--reads $(reads_of "$1") --mode realistic --ids scattered" ;;
    esac
}

ensure_data() {  # regenerates when the generator or its arguments changed
    local name=$1 args stamp
    args="$(generator_args "$name") --seed $SEED"
    stamp="$(cat "$BENCH/generate.cpp" "$BENCH/cluster_model.hpp" | sha256sum | cut -c1-16) $args"
    if [[ -f $DATA/$name.stamp && "$(cat "$DATA/$name.stamp")" == "$stamp" ]]; then return; fi
    rm -f "$DATA/$name.stamp"
    echo "generating $name ($args)"
    # shellcheck disable=SC2086
    "$TOOLS/generate" $args --ref "$DATA/$name.ref" --eval "$DATA/$name.eval" \
        --meta "$DATA/$name.meta"
    echo "$stamp" >"$DATA/$name.stamp"
}

# NAME-gz: the files of data set NAME compressed with gzip's default level, named so that the
# report finds them (NAME-gz.ref, NAME-gz.eval, NAME-gz.meta).
ensure_gzip() {
    local name=$1 base=${1%-gz} side
    ensure_data "$base"
    for side in ref eval; do
        if [[ ! -s $DATA/$name.$side || $DATA/$base.$side -nt $DATA/$name.$side ]]; then
            echo "compressing $base.$side"
            gzip -c "$DATA/$base.$side" >"$DATA/$name.$side"
        fi
    done
    cp "$DATA/$base.meta" "$DATA/$name.meta"
}

skip_note() { note "$*"; echo "# $*" >>"$RAW"; }
meta_value() { awk -v k="$2" '$1 == k { print $2 }' "$DATA/$1.meta"; }

# --- timing ----------------------------------------------------------------------------------
RAW=$OUT/raw.tsv
: >"$RAW"
declare -A PEAK_KIB=()
# measure SET COMMAND RUN ARGV...: one timed run appended to $RAW. The wall time is taken around
# the bare command (a wrapper's own milliseconds would flatter a fast one such as `wc -l`); the
# peak RSS comes from one more run of each command per data set under `/usr/bin/time -f %M`.
measure() {
    local name=$1 command=$2 run=$3 start end status=0
    shift 3
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$OUT/stderr.tmp" || status=$?
    end=$EPOCHREALTIME
    [[ $status -eq 0 ]] || { cat "$OUT/stderr.tmp" >&2; die "$name: $command exited $status"; }
    if [[ -z ${PEAK_KIB[$name/$command]:-} ]]; then
        /usr/bin/time -f '%M' -o "$OUT/time.tmp" "$@" >/dev/null 2>"$OUT/stderr.tmp" ||
            die "$name: $command failed under /usr/bin/time"
        PEAK_KIB[$name/$command]=$(tail -n 1 "$OUT/time.tmp")
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$command" "$run" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" \
        - "${PEAK_KIB[$name/$command]}" "$status" >>"$RAW"
}

# Every data set is checked first; then each round times every set once, so that ratios between
# data sets (the same reads in other shapes, or more of them) compare runs of the same minutes.
IFS=',' read -r -a SET_LIST <<<"$SETS"
declare -A SKIP_YARDSTICK_OF=() SKIP_PEER_OF=()
for name in "${SET_LIST[@]}"; do
    if [[ $name == *-gz ]]; then
        # Compressed input: clusterscore on the gzip files, beside the floor of inflating them.
        ensure_gzip "$name"
        ref=$DATA/$name.ref
        eval=$DATA/$name.eval
        plain=$OUT/check/${name%-gz}.plain
        mkdir -p "$OUT/check"
        "$TOOL" "$DATA/${name%-gz}.ref" "$DATA/${name%-gz}.eval" >"$plain"
        "$TOOL" "$ref" "$eval" >"$OUT/check/$name.clusterscore" ||
            die "$name: clusterscore failed on the compressed files"
        cmp -s "$plain" "$OUT/check/$name.clusterscore" ||
            die "$name: the compressed files do not score as the plain ones"
        echo "agree: $name (clusterscore on gzip and on plain text): same report"
        cat "$ref" "$eval" >/dev/null
        continue
    fi
    ensure_data "$name"
    ref=$DATA/$name.ref
    eval=$DATA/$name.eval
    SKIP_YARDSTICK=0
    SKIP_PEER=0
    dense=$((8 * $(meta_value "$name" ref_clusters) * $(meta_value "$name" eval_clusters)))
    if [[ $dense -gt $DENSE_LIMIT ]]; then
        SKIP_YARDSTICK=1
        skip_note "$name: straightforward skipped, its dense rows would take" \
            "up to $((dense >> 30)) GiB"
    fi
    if [[ $SKIP_SLOW -eq 1 && $(meta_value "$name" reads) -gt 20000000 ]]; then
        SKIP_YARDSTICK=1
        SKIP_PEER=1
        skip_note "$name: straightforward and python-peer skipped (--skip-slow)"
    fi
    if [[ $TOOL_ONLY -eq 1 ]]; then
        SKIP_YARDSTICK=1
        SKIP_PEER=1
        skip_note "$name: straightforward and python-peer skipped (--tool-only)"
    elif [[ $USE_PYTHON -eq 0 ]]; then
        skip_note "$name: python-peer skipped (no numpy/scipy/scikit-learn)"
    fi
    agree "$name" "$ref" "$eval"
    cat "$ref" "$eval" >/dev/null  # warm the page cache
    SKIP_YARDSTICK_OF[$name]=$SKIP_YARDSTICK
    SKIP_PEER_OF[$name]=$SKIP_PEER
done

time_round() {  # time_round SET RUN: one run of every command on one data set
    local name=$1 run=$2 ref=$DATA/$1.ref eval=$DATA/$1.eval
    # The two clusterscore binaries swap places every round: a run that follows one which has
    # just released a lot of memory finds free huge pages, and neither should have that always.
    if [[ -n $BASELINE && $((run % 2)) -eq 0 ]]; then
        measure "$name" baseline "$run" "$BASELINE" "$ref" "$eval"
        measure "$name" clusterscore "$run" "$TOOL" "$ref" "$eval"
    else
        measure "$name" clusterscore "$run" "$TOOL" "$ref" "$eval"
        if [[ -n $BASELINE ]]; then measure "$name" baseline "$run" "$BASELINE" "$ref" "$eval"; fi
    fi
    if [[ $name == *-gz ]]; then
        measure "$name" "zcat" "$run" zcat "$ref" "$eval"
    else
        if [[ ${SKIP_YARDSTICK_OF[$name]} -eq 0 ]]; then
            measure "$name" straightforward "$run" "$TOOLS/straightforward" "$ref" "$eval"
        fi
        if [[ $USE_PYTHON -eq 1 && ${SKIP_PEER_OF[$name]} -eq 0 ]]; then
            measure "$name" python-peer "$run" $PY "$BENCH/python_peer.py" "$ref" "$eval"
        fi
        measure "$name" "wc -l" "$run" wc -l "$ref" "$eval"
    fi
    measure "$name" cat "$run" cat "$ref" "$eval"
}

for run in $(seq 1 "$RUNS"); do
    for name in "${SET_LIST[@]}"; do
        echo "timing $name, round $run of $RUNS"
        time_round "$name" "$run"
    done
done
rm -f "$OUT/time.tmp" "$OUT/stderr.tmp"

{
    echo "# Benchmark results"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores${CPUS:+ (pinned to $CPUS)}," \
        "clusterscore: $TOOL"
    echo
    $PY "$BENCH/report.py" "$RAW" "$DATA" "$OUT/check"
} >"$OUT/results.md"
cat "$OUT/results.md"
