#!/usr/bin/env bash
# Benchmark of clusterscore-report: named reads against a DuckDB query and against the
# convert-then-score path, several runs in one call against one, integer cluster files against
# clusterscore, and clusterscore-convert continuing an earlier read_ids.tsv against a first
# conversion; with the detail part, the report with its per-cluster table and its page against
# the table alone. See bench/README.md ("clusterscore-report").
#
#   bench/report_run.sh [--reads 10000000] [--runs 5] [--parts named,integer,continue,detail]
#                       [--sets 10M,many-small] [--report-threads N] [--cpus 0-3]
#
# REPORT_BIN, CONVERT_BIN and CLUSTERSCORE_BIN override the binaries (default: built into
# build-bench/). CONVERT_BASELINE_BIN names a second clusterscore-convert (an earlier commit,
# say), whose first and continuing conversions are checked and timed beside the tool's;
# REPORT_BASELINE_BIN a second clusterscore-report, whose one-run and four-run calls on the
# named reads are checked and timed beside the tool's. Without a clusterscore-report binary its
# commands are skipped with a note and the rest is still timed. DuckDB (@duckdb/node-api, pinned
# in bench/package.json) is installed with npm into bench/node_modules; the tools never depend
# on it.
set -euo pipefail

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
BUILD=$REPO/build-bench
OUT=$BENCH/out/report
PY=/usr/bin/python3

READS=10000000
RUNS=5
PARTS=named,integer,continue,detail
SETS=10M,many-small
REPORT_THREADS=
CPUS=
SEED=20261222
TOLERANCE=1e-6

# The header's comment, whatever its length.
usage() { sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [[ $# -gt 0 ]]; do
    case $1 in
        --reads) READS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --parts) PARTS=$2; shift 2 ;;
        --sets) SETS=$2; shift 2 ;;
        --report-threads) REPORT_THREADS=$2; shift 2 ;;
        --cpus) CPUS=$2; shift 2 ;;
        -h | --help) usage ;;
        *) echo "report_run.sh: unknown option $1" >&2; usage 2 ;;
    esac
done

die() { echo "report_run.sh: FAILED: $*" >&2; exit 1; }
note() { echo "note: $*" >&2; }
has_part() { [[ ,$PARTS, == *,$1,* ]]; }
for part in ${PARTS//,/ }; do
    case $part in named | integer | continue | detail) ;; *) die "unknown part $part" ;; esac
done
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

mkdir -p "$OUT"
# generate and generate_named, built by CMake (bench/CMakeLists.txt) into $BUILD/bench.
source "$BENCH/tools.sh"
: >"$OUT/build.log"
build_bench_tools "$BUILD" "$OUT/build.log" || die "the benchmark's programs did not build"

# The binaries' place in the build tree may change: look them up by name.
find_binary() { find "$BUILD" -path "$TOOLS" -prune -o -name "$1" -type f -perm -u+x -print | head -n 1; }
if [[ -z ${REPORT_BIN:-} || -z ${CONVERT_BIN:-} || -z ${CLUSTERSCORE_BIN:-} ]]; then
    targets=(clusterscore clusterscore-convert)
    # A tree from before the report has no such target: its commands are then skipped.
    if grep -rqs --include=CMakeLists.txt 'add_executable(clusterscore-report' "$REPO/src"; then
        targets+=(clusterscore-report)
    fi
    cmake --build "$BUILD" --target "${targets[@]}" --parallel 4 >>"$OUT/build.log" 2>&1 ||
        die "building ${targets[*]} failed (see $OUT/build.log); set the *_BIN variables"
fi
CONVERT=${CONVERT_BIN:-$(find_binary clusterscore-convert)}
SCORE=${CLUSTERSCORE_BIN:-$(find_binary clusterscore)}
REPORT=${REPORT_BIN:-$(find_binary clusterscore-report)}
[[ -n $CONVERT && -x $CONVERT ]] || die "no clusterscore-convert binary (${CONVERT:-none found})"
[[ -n $SCORE && -x $SCORE ]] || die "no clusterscore binary (${SCORE:-none found})"
CONVERT_BASELINE=${CONVERT_BASELINE_BIN:-}
if [[ -n $CONVERT_BASELINE && ! -x $CONVERT_BASELINE ]]; then
    die "baseline converter $CONVERT_BASELINE is not executable"
fi
REPORT_BASELINE=${REPORT_BASELINE_BIN:-}
if [[ -n $REPORT_BASELINE && ! -x $REPORT_BASELINE ]]; then
    die "baseline report $REPORT_BASELINE is not executable"
fi
if [[ -z $REPORT ]]; then
    note "clusterscore-report is not built in $BUILD (nor given as REPORT_BIN):" \
        "its commands are skipped, the peers are still checked and timed"
elif [[ ! -x $REPORT ]]; then
    die "clusterscore-report binary $REPORT is not executable"
fi
REPORT_OPTS=()
[[ -n $REPORT_THREADS ]] && REPORT_OPTS=(--threads "$REPORT_THREADS")

if has_part named; then
    command -v node >/dev/null || die "node (Node.js) is needed for the DuckDB peer"
    if ! (cd "$BENCH" && node -e "require.resolve('@duckdb/node-api')" 2>/dev/null); then
        echo "installing the DuckDB peer into $BENCH/node_modules"
        (cd "$BENCH" && npm ci --no-audit --no-fund >"$OUT/npm.log" 2>&1) ||
            die "npm ci in $BENCH failed (see $OUT/npm.log)"
    fi
fi

# --- data ------------------------------------------------------------------------------------
# Named reads: the files of named_run.sh, in the same place and under the same stamp, so that
# both scripts reuse one generation.
NAMED=$BENCH/data/named-$READS
TRUTH=$NAMED/truth.tsv
CLU=$NAMED/clu.tsv
ensure_named() {
    local args="--reads $READS --seed $SEED" stamp
    stamp="$(cat "$BENCH/generate_named.cpp" "$BENCH/cluster_model.hpp" | sha256sum |
        cut -c1-16) $args"
    mkdir -p "$NAMED"
    if [[ -f $NAMED/stamp && "$(cat "$NAMED/stamp")" == "$stamp" ]]; then return; fi
    rm -f "$NAMED/stamp" "$NAMED"/*.gz
    echo "generating $NAMED ($args)"
    # shellcheck disable=SC2086
    "$TOOLS/generate_named" $args --truth "$TRUTH" --mmseqs "$CLU" --cdhit "$NAMED/run.clstr" \
        --uc "$NAMED/run.uc" --meta "$NAMED/meta"
    echo "$stamp" >"$NAMED/stamp"
}

# Integer cluster files: run.sh's data sets, in the same place and under the same stamps.
INTEGER=$BENCH/data
generator_args() {
    case $1 in
        many-small) echo "--reads 2000000 --mode many-small --ids scattered" ;;
        10M) echo "--reads 10000000 --mode realistic --ids scattered" ;;
        *) die "unknown integer data set $1 (10M or many-small)" ;;
    esac
}
ensure_integer() {
    local name=$1 args stamp
    args="$(generator_args "$name") --seed $SEED"
    stamp="$(cat "$BENCH/generate.cpp" "$BENCH/cluster_model.hpp" | sha256sum | cut -c1-16) $args"
    if [[ -f $INTEGER/$name.stamp && "$(cat "$INTEGER/$name.stamp")" == "$stamp" ]]; then return; fi
    rm -f "$INTEGER/$name.stamp"
    echo "generating $name ($args)"
    # shellcheck disable=SC2086
    "$TOOLS/generate" $args --ref "$INTEGER/$name.ref" --eval "$INTEGER/$name.eval" \
        --meta "$INTEGER/$name.meta"
    echo "$stamp" >"$INTEGER/$name.stamp"
}
meta_value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }

# --- checks ----------------------------------------------------------------------------------
CHECK=$OUT/check
WORK=$OUT/work
rm -rf "${CHECK:?}" "${WORK:?}"
mkdir -p "$CHECK" "$WORK"

# report_column FILE ROW COLUMN: a column of the report's ROW-th run (1-based), by header name.
report_column() {
    awk -F'\t' -v row="$2" -v name="$3" '
        NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i; next }
        NR == row + 1 { if (column) print $column; exit }' "$1"
}
# score_line FILE NAME: the value of clusterscore's "NAME value" line.
score_line() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
# close_enough WHAT A B: |A - B| <= TOLERANCE, or a failure naming both.
close_enough() {
    awk -v a="$2" -v b="$3" -v t="$TOLERANCE" 'BEGIN {
        if (a == "" || b == "") exit 1
        d = a - b; if (d < 0) d = -d; exit !(d <= t) }' ||
        die "$1: ${2:-nothing} against ${3:-nothing} (tolerance $TOLERANCE)"
}
run_report() {  # run_report OUTPUT ARGS...: the report binary, its standard error kept
    local output=$1
    shift
    "$REPORT" "${REPORT_OPTS[@]}" "$@" >"$output" 2>"$output.err" ||
        { cat "$output.err" >&2; die "clusterscore-report $* failed"; }
}

GROUPS_TSV=$OUT/groups.tsv
: >"$GROUPS_TSV"
SKIPPED=()

if has_part named || has_part continue; then
    ensure_named
    NAMED_READS=$(meta_value "$NAMED/meta" distinct_reads)
    cat "$TRUTH" "$CLU" >/dev/null  # warm the page cache
fi

if has_part named; then
    node "$BENCH/duckdb_peer.mjs" "$TRUTH" "$CLU" >"$CHECK/named.duckdb" ||
        die "duckdb_peer.mjs failed"
    duck_sens=$(score_line "$CHECK/named.duckdb" sensitivity)
    duck_prec=$(score_line "$CHECK/named.duckdb" precision)
    "$CONVERT" -o "$CHECK/converted" "truth:$TRUTH" "mmseqs:$CLU" 2>"$CHECK/convert.err" ||
        { cat "$CHECK/convert.err" >&2; die "clusterscore-convert failed"; }
    "$SCORE" "$CHECK/converted/truth.tsv.clusters" "$CHECK/converted/clu.tsv.clusters" \
        >"$CHECK/named.clusterscore" || die "clusterscore on the converted files failed"
    close_enough "named: sensitivity of convert-then-score against DuckDB" \
        "$(score_line "$CHECK/named.clusterscore" Sensitivity)" "$duck_sens"
    close_enough "named: precision of convert-then-score against DuckDB" \
        "$(score_line "$CHECK/named.clusterscore" Precision)" "$duck_prec"
    echo "agree: named (DuckDB, convert-then-score): sensitivity $duck_sens, precision $duck_prec"
    if [[ -n $REPORT ]]; then
        run_report "$CHECK/named.report" "truth:$TRUTH" "mmseqs:$CLU"
        close_enough "named: sensitivity of clusterscore-report against DuckDB" \
            "$(report_column "$CHECK/named.report" 1 sensitivity)" "$duck_sens"
        close_enough "named: precision of clusterscore-report against DuckDB" \
            "$(report_column "$CHECK/named.report" 1 precision)" "$duck_prec"
        for column in lacks extra; do
            mine=$(report_column "$CHECK/named.report" 1 $column)
            theirs=$(score_line "$CHECK/named.duckdb" $column)
            [[ $mine == "$theirs" ]] ||
                note "named: clusterscore-report's $column is ${mine:-missing}, DuckDB counts $theirs"
        done
        run_report "$CHECK/named4.report" "truth:$TRUTH" "a=mmseqs:$CLU" "b=mmseqs:$CLU" \
            "c=mmseqs:$CLU" "d=mmseqs:$CLU"
        # The four runs are one file: every row holds the one-run row's figures.
        [[ $(wc -l <"$CHECK/named4.report") -eq 5 ]] ||
            die "named: the four-run report does not hold one header and four rows"
        one=$(sed -n 2p "$CHECK/named.report" | cut -f2-)
        for row in 2 3 4 5; do
            [[ $(sed -n "${row}p" "$CHECK/named4.report" | cut -f2-) == "$one" ]] ||
                die "named: row $((row - 1)) of the four-run report differs from the one-run report"
        done
        echo "agree: named (clusterscore-report, one run and four): $(sed -n 2p "$CHECK/named.report")"
        if [[ -n $REPORT_BASELINE ]]; then
            "$REPORT_BASELINE" "${REPORT_OPTS[@]}" "truth:$TRUTH" "mmseqs:$CLU" \
                >"$CHECK/named.baseline" 2>/dev/null || die "named: the baseline report failed"
            [[ $(sed -n 2p "$CHECK/named.baseline" | cut -f2-) == "$one" ]] ||
                die "named: the baseline report's row differs from the report's"
            echo "agree: named (the baseline report, the report)"
        fi
    else
        SKIPPED+=("named: report and report-4runs skipped, clusterscore-report is not built")
    fi
    printf 'named\t%s UUID-named reads, truth.tsv + clu.tsv (%s MB)\t%s\n' "$READS" \
        "$(($(stat -c %s "$TRUTH") / 1000000 + $(stat -c %s "$CLU") / 1000000))" \
        "$NAMED_READS" >>"$GROUPS_TSV"
fi

IFS=',' read -r -a SET_LIST <<<"$SETS"
if has_part integer; then
    for name in "${SET_LIST[@]}"; do
        ensure_integer "$name"
        ref=$INTEGER/$name.ref
        eval=$INTEGER/$name.eval
        "$SCORE" "$ref" "$eval" >"$CHECK/$name.clusterscore" || die "$name: clusterscore failed"
        if [[ -n $REPORT ]]; then
            run_report "$CHECK/$name.report" "$ref" "$eval"
            close_enough "$name: sensitivity of clusterscore-report against clusterscore" \
                "$(report_column "$CHECK/$name.report" 1 sensitivity)" \
                "$(score_line "$CHECK/$name.clusterscore" Sensitivity)"
            close_enough "$name: precision of clusterscore-report against clusterscore" \
                "$(report_column "$CHECK/$name.report" 1 precision)" \
                "$(score_line "$CHECK/$name.clusterscore" Precision)"
            echo "agree: $name (clusterscore-report, clusterscore): $(tr '\n' ' ' <"$CHECK/$name.clusterscore")"
            if has_part detail; then
                run_report "$CHECK/$name.detail" "$ref" "$eval" --per-cluster "$CHECK/$name.tsv" \
                    --html "$CHECK/$name.html"
                cmp -s "$CHECK/$name.report" "$CHECK/$name.detail" ||
                    die "$name: the report with --per-cluster and --html differs from the one without"
                rows=$(($(wc -l <"$CHECK/$name.tsv") - 1))
                [[ $rows -eq $(($(meta_value "$INTEGER/$name.meta" ref_clusters) + \
                    $(meta_value "$INTEGER/$name.meta" eval_clusters))) ]] ||
                    die "$name: the per-cluster table has $rows rows, not one per cluster of each side"
                echo "agree: $name (the per-cluster table has a row per cluster of each side)"
                rm -f "$CHECK/$name.tsv"
            fi
        else
            SKIPPED+=("$name: report skipped, clusterscore-report is not built")
        fi
        cat "$ref" "$eval" >/dev/null
        printf '%s\t%s integer cluster files (%s MB, %s/%s clusters)\t%s\n' "$name" "$name" \
            "$((($(stat -c %s "$ref") + $(stat -c %s "$eval")) / 1000000))" \
            "$(meta_value "$INTEGER/$name.meta" ref_clusters)" \
            "$(meta_value "$INTEGER/$name.meta" eval_clusters)" \
            "$(meta_value "$INTEGER/$name.meta" distinct_reads)" >>"$GROUPS_TSV"
    done
fi

KEPT_IDS=$CHECK/first/read_ids.tsv
if has_part continue; then
    # A second call into a folder continues its read_ids.tsv: every name is there already, so
    # it must write the first call's files byte for byte.
    "$CONVERT" -o "$CHECK/first" "truth:$TRUTH" "mmseqs:$CLU" 2>/dev/null ||
        die "continue: the first conversion failed"
    mkdir -p "$CHECK/second"
    cp "$KEPT_IDS" "$CHECK/second/read_ids.tsv"
    "$CONVERT" -o "$CHECK/second" "truth:$TRUTH" "mmseqs:$CLU" 2>"$CHECK/second.err" ||
        { cat "$CHECK/second.err" >&2; die "continue: the second conversion failed"; }
    for file in truth.tsv.clusters clu.tsv.clusters read_ids.tsv; do
        cmp -s "$CHECK/first/$file" "$CHECK/second/$file" ||
            die "continue: the second conversion's $file differs from the first's"
    done
    if [[ -n $CONVERT_BASELINE ]]; then
        mkdir -p "$CHECK/baseline"
        cp "$KEPT_IDS" "$CHECK/baseline/read_ids.tsv"
        "$CONVERT_BASELINE" -o "$CHECK/baseline" "truth:$TRUTH" "mmseqs:$CLU" 2>/dev/null ||
            die "continue: the baseline's continuing conversion failed"
        for file in truth.tsv.clusters clu.tsv.clusters read_ids.tsv; do
            cmp -s "$CHECK/first/$file" "$CHECK/baseline/$file" ||
                die "continue: the baseline's continuing conversion's $file differs"
        done
    fi
    echo "agree: continue (a first conversion, a second one continuing its read_ids.tsv): same files"
    printf 'continue\t%s UUID-named reads, truth.tsv + clu.tsv into one folder\t%s\n' "$READS" \
        "$NAMED_READS" >>"$GROUPS_TSV"
fi

# --- timing ----------------------------------------------------------------------------------
RAW=$OUT/raw.tsv
: >"$RAW"
declare -A PEAK_KIB=()
PREPARE=:  # a command run before every run of the next measure, outside its timing
# measure GROUP COMMAND RUN ARGV...: one run appended to $RAW. The wall time is taken around
# the bare command; the peak RSS comes from one more run of each command under
# `/usr/bin/time -f %M` (for `sh -c`, the largest of the processes it waits for).
measure() {
    local group=$1 command=$2 run=$3 start end status=0
    shift 3
    $PREPARE
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$OUT/stderr.tmp" || status=$?
    end=$EPOCHREALTIME
    [[ $status -eq 0 ]] || { cat "$OUT/stderr.tmp" >&2; die "$group: $command exited $status"; }
    if [[ -z ${PEAK_KIB[$group/$command]:-} ]]; then
        $PREPARE
        /usr/bin/time -f '%M' -o "$OUT/time.tmp" "$@" >/dev/null 2>"$OUT/stderr.tmp" ||
            die "$group: $command failed under /usr/bin/time"
        PEAK_KIB[$group/$command]=$(tail -n 1 "$OUT/time.tmp")
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$group" "$command" "$run" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" \
        "${PEAK_KIB[$group/$command]}" "$status" >>"$RAW"
    PREPARE=:
}
# Preparations: a fresh output folder, or one holding the kept read_ids.tsv; written data is
# flushed so that its write-back does not land in the next timed run.
fresh_work() { rm -rf "${WORK:?}/out"; sync; }
continued_work() { rm -rf "${WORK:?}/out"; mkdir -p "$WORK/out"; cp "$KEPT_IDS" "$WORK/out/"; sync; }

# Today's path from named reads to scores: two programs, so one shell running both.
# shellcheck disable=SC2016  # expanded by that shell, from its arguments
CONVERT_SCORE='"$1" -o "$2" "truth:$3" "mmseqs:$4" && "$5" "$2/truth.tsv.clusters" "$2/clu.tsv.clusters"'
# The per-cluster table and the page, beside the table of runs.
DETAIL=(--per-cluster "$WORK/clusters.tsv" --html "$WORK/page.html")
# measure_detail GROUP RUN INPUTS...: the report with them, its files removed and flushed after.
measure_detail() {
    local group=$1 run=$2
    shift 2
    if has_part detail && [[ -n $REPORT ]]; then
        measure "$group" report-detail "$run" "$REPORT" "${REPORT_OPTS[@]}" "$@" "${DETAIL[@]}"
        rm -f "$WORK/clusters.tsv" "$WORK/page.html"
        sync
    fi
}

for run in $(seq 1 "$RUNS"); do
    if has_part named; then
        echo "timing named, round $run of $RUNS"
        if [[ -n $REPORT ]]; then
            measure named report "$run" "$REPORT" "${REPORT_OPTS[@]}" "truth:$TRUTH" "mmseqs:$CLU"
            measure_detail named "$run" "truth:$TRUTH" "mmseqs:$CLU"
            measure named report-4runs "$run" "$REPORT" "${REPORT_OPTS[@]}" "truth:$TRUTH" \
                "a=mmseqs:$CLU" "b=mmseqs:$CLU" "c=mmseqs:$CLU" "d=mmseqs:$CLU"
        fi
        if [[ -n $REPORT && -n $REPORT_BASELINE ]]; then
            measure named baseline-report "$run" "$REPORT_BASELINE" "${REPORT_OPTS[@]}" \
                "truth:$TRUTH" "mmseqs:$CLU"
            measure named baseline-report-4runs "$run" "$REPORT_BASELINE" "${REPORT_OPTS[@]}" \
                "truth:$TRUTH" "a=mmseqs:$CLU" "b=mmseqs:$CLU" "c=mmseqs:$CLU" "d=mmseqs:$CLU"
        fi
        measure named duckdb "$run" node "$BENCH/duckdb_peer.mjs" "$TRUTH" "$CLU"
        PREPARE=fresh_work
        measure named convert+score "$run" sh -c "$CONVERT_SCORE" convert-then-score \
            "$CONVERT" "$WORK/out" "$TRUTH" "$CLU" "$SCORE"
    fi
    if has_part integer; then
        for name in "${SET_LIST[@]}"; do
            echo "timing $name, round $run of $RUNS"
            ref=$INTEGER/$name.ref
            eval=$INTEGER/$name.eval
            [[ -n $REPORT ]] && measure "$name" report "$run" "$REPORT" "${REPORT_OPTS[@]}" "$ref" "$eval"
            measure_detail "$name" "$run" "$ref" "$eval"
            measure "$name" clusterscore "$run" "$SCORE" "$ref" "$eval"
        done
    fi
    if has_part continue; then
        echo "timing continue, round $run of $RUNS"
        PREPARE=fresh_work
        measure continue convert-first "$run" "$CONVERT" -o "$WORK/out" "truth:$TRUTH" "mmseqs:$CLU"
        PREPARE=continued_work
        measure continue convert-continue "$run" "$CONVERT" -o "$WORK/out" "truth:$TRUTH" \
            "mmseqs:$CLU"
        if [[ -n $CONVERT_BASELINE ]]; then
            PREPARE=fresh_work
            measure continue baseline-first "$run" "$CONVERT_BASELINE" -o "$WORK/out" \
                "truth:$TRUTH" "mmseqs:$CLU"
            PREPARE=continued_work
            measure continue baseline-continue "$run" "$CONVERT_BASELINE" -o "$WORK/out" \
                "truth:$TRUTH" "mmseqs:$CLU"
        fi
    fi
done
rm -rf "${WORK:?}" "$OUT/time.tmp" "$OUT/stderr.tmp"
for skipped in "${SKIPPED[@]}"; do echo "# $skipped" >>"$RAW"; done

{
    echo "# clusterscore-report benchmark results"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores${CPUS:+ (pinned to $CPUS)}," \
        "$RUNS rounds; report: ${REPORT:-not built}${REPORT_THREADS:+ (--threads $REPORT_THREADS)}," \
        "converter: $CONVERT, scorer: $SCORE, DuckDB: $(cd "$BENCH" && node -p \
            "require('@duckdb/node-api/package.json').version" 2>/dev/null || echo -)"
    echo
    $PY "$BENCH/report_table.py" "$RAW" "$GROUPS_TSV"
} >"$OUT/results.md"
cat "$OUT/results.md"
