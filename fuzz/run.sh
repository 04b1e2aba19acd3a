#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS seconds (default 60).
#
#   fuzz/run.sh SECONDS [WORKERS] [TARGET...]
#
# TARGETs (default: all): scores (the scorer against the reference implementation), and
# convert_cdhit, convert_uc, convert_mmseqs, convert_truth, convert_truth_rev, convert_reads
# (clusterscore-convert's readers), command_line (both programs' arguments), columns (truth
# tables read by --columns), report_detail (clusterscore-report's per-cluster table and
# page, against its scores) and engine (the report's call on a reference and runs in every
# format, their tables read in ranges against in order). Each target's corpus lives in
# fuzz/corpus-work/TARGET/ (not committed) and starts from the fixture files and the regression
# inputs (tests/fixtures/regressions/ for scores, tests/fixtures/regressions/TARGET/ for the
# others); crashes are written to fuzz/corpus-work/findings/ and copied to the target's
# regression inputs, to be committed with their fix; a run with findings exits 1. WORKERS
# (default 1, at most 3) fuzzing processes share a corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
((workers >= 1 && workers <= 3)) || { echo "WORKERS must be 1 to 3" >&2; exit 2; }
shift $(($# < 2 ? $# : 2))
all=(scores convert_cdhit convert_uc convert_mmseqs convert_truth convert_truth_rev convert_reads
    command_line columns report_detail engine)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

packages=(cmake make clang libclang-rt-14-dev zlib1g-dev)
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
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target "${targets[@]/#/fuzz_}"

work=fuzz/corpus-work
fixtures=tests/fixtures
mkdir -p "$work/findings"
failed=()

# Seeds of the scorer's target: every ordered pair of fixture files, packed as it reads them
# (two bytes of piece sizes, the first file, the separator line "==", the second file).
seed_scores() {
    local a b
    for a in "$fixtures"/*.txt; do
        for b in "$fixtures"/*.txt; do
            { printf '\003\001'; cat "$a"; printf '\n==\n'; cat "$b"; } \
                >"$1/seed-$(basename "$a" .txt)-$(basename "$b" .txt)"
        done
    done
}

# Seeds of a converter target: the fixture files of its format, after one byte of piece size.
seed_convert() {
    local corpus=$1 file
    shift
    for file in "$@"; do
        [[ -f $file ]] && { printf '\005'; cat "$file"; } >"$corpus/seed-$(basename "$file")"
    done
    return 0
}

# Seeds of the report's call: two bytes of choices (the formats of the reference, the first
# run and the second, the header rule, the columns and the threads; see fuzz/fuzz_engine.cpp),
# then the inputs, each after a 0x00 byte.
seed_engine() {
    local corpus=$1 convert=$fixtures/convert
    # name, first byte (reference | run << 3 | header << 6), second byte (second run | columns
    # << 3 | threads << 5), in octal, then the reference, the first run and the second run
    local seeds=(
        "truth-mmseqs-cdhit 023 040 $convert/truth.tsv $convert/clu.tsv $convert/run.clstr"
        "truth-uc-truthrev 013 204 $convert/truth.tsv $convert/run.uc $convert/truth_rev.tsv"
        "truthrev-truth 034 006 $convert/truth_rev.tsv $convert/truth.tsv /dev/null"
        "mmseqs-truth 032 006 $convert/clu.tsv $convert/truth.tsv /dev/null"
        "cdhit-mmseqs 020 006 $fixtures/cdhit.clstr $fixtures/mmseqs.tsv /dev/null"
        "uc-cdhit-mmseqs 001 002 $fixtures/vsearch.uc $fixtures/cdhit.clstr $fixtures/mmseqs.tsv"
        "clusters-mmseqs-table 025 003 $fixtures/reference.txt $fixtures/mmseqs_numbers.tsv $fixtures/table.tsv"
        "header-clusters 053 006 $fixtures/table_with_header.tsv $fixtures/clusters.txt /dev/null"
        "header-kept 223 006 $fixtures/table_with_header.tsv $fixtures/mmseqs_numbers.tsv /dev/null"
        "header-skipped 133 006 $fixtures/table_with_header.tsv $fixtures/table.tsv /dev/null"
        "columns-by-number 033 016 $convert/truth_rev.tsv $convert/truth.tsv /dev/null"
    )
    local seed name first second reference run second_run
    for seed in "${seeds[@]}"; do
        read -r name first second reference run second_run <<<"$seed"
        { printf "\\$first\\$second"; cat "$reference"; printf '\0'; cat "$run"; printf '\0'
            cat "$second_run"; } >"$corpus/seed-$name"
    done
}

for target in "${targets[@]}"; do
    corpus="$work/$target"
    mkdir -p "$corpus"
    case $target in
        scores) seed_scores "$corpus" ;;
        convert_cdhit) seed_convert "$corpus" "$fixtures"/convert/*.clstr ;;
        convert_uc) seed_convert "$corpus" "$fixtures"/convert/*.uc ;;
        convert_mmseqs) seed_convert "$corpus" "$fixtures"/convert/clu.tsv ;;
        convert_truth) seed_convert "$corpus" "$fixtures"/convert/truth.tsv \
            "$fixtures"/convert/bad_truth.tsv ;;
        convert_truth_rev) seed_convert "$corpus" "$fixtures"/convert/truth_rev.tsv ;;
        convert_reads) seed_convert "$corpus" "$fixtures"/convert/reads.f* ;;
        command_line)
            printf 'truth:a.tsv\0-c\0read,gene\0mmseqs:b.tsv' >"$corpus/seed-convert"
            printf -- '-f\0json\0-t\0004\0ref.txt\0run=cdhit:run.clstr' >"$corpus/seed-report"
            ;;
        columns)
            { printf '\005read,family\n'; printf 'read\tgene\tfamily\nr1\tA\tF\nr2\tB\tG\n'; } \
                >"$corpus/seed-names"
            { printf '\0031,3\n'; printf 'r1\tA\tF\nr2\tB\tG\n'; } >"$corpus/seed-numbers"
            ;;
        report_detail)
            for a in "$fixtures"/*.txt; do
                for b in "$fixtures"/reference.txt "$fixtures"/clusters.txt "$fixtures"/repeated.txt; do
                    { cat "$a"; printf '\0'; cat "$b"; } \
                        >"$corpus/seed-$(basename "$a" .txt)-$(basename "$b" .txt)"
                done
            done
            ;;
        engine) seed_engine "$corpus" ;;
        *) echo "unknown target $target" >&2; exit 2 ;;
    esac
    # Regression inputs: the scorer's in regressions/, each converter target's in a folder of
    # its own name there.
    regressions="$fixtures/regressions"
    [[ $target != scores ]] && regressions="$fixtures/regressions/$target"
    if [[ -d $regressions ]]; then
        find "$regressions" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
    fi
    dict=fuzz/tokens.dict
    [[ $target != scores && $target != report_detail ]] && dict=fuzz/convert.dict
    [[ $target == engine ]] && dict=fuzz/engine.dict
    echo "== fuzzing $target for $seconds s"
    status=0
    "$build/fuzz/fuzz_$target" "$corpus" -dict="$dict" -max_len=4096 \
        -max_total_time="$seconds" -fork="$workers" \
        -artifact_prefix="$work/findings/$target-" -print_final_stats=1 -print_funcs=0 ||
        status=$?
    # Each finding becomes a regression input, to commit with its fix: every later run starts
    # from it, and the scorer's agreement test replays the scorer's.
    for finding in "$work/findings/$target"-*; do
        [[ -f $finding ]] || continue
        mkdir -p "$regressions"
        cp "$finding" "$regressions/${finding##*/$target-}"
        echo "fuzz/run.sh: $finding kept as $regressions/${finding##*/$target-}" >&2
    done
    ((status == 0)) || failed+=("$target")
done
if ((${#failed[@]})); then
    echo "fuzz/run.sh: findings in ${failed[*]}" >&2
    exit 1
fi
