#!/usr/bin/env bash
# Peak memory and time of clusterscore-convert on tiny inputs that claim to be huge or never end:
# a two-line truth table, a gzip file whose trailer claims 4 GiB, a sparse 2 GiB file, /dev/zero,
# and a reads file whose one sequence line is a sparse 2 GiB. See bench/README.md.
#
#   bench/convert_bounds.sh [CONVERT_BIN]
#
# CONVERT_BIN defaults to build/src/clusterscore-convert. Each case runs under /usr/bin/time and
# a 60 s timeout (a converter that reads /dev/zero for ever shows as "timed out").
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CONVERT=${1:-$REPO/build/src/clusterscore-convert}
[[ -x $CONVERT ]] || { echo "no clusterscore-convert at $CONVERT" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf 'r1\tA\nr2\tB\n' >"$WORK/two.tsv"
for ((i = 0; i < 20000; i++)); do printf 'read_%06d\tc%d\n' "$i" $((i % 37)); done >"$WORK/t.tsv"
gzip -c "$WORK/t.tsv" >"$WORK/forged.tsv.gz"
# the gzip trailer's last four bytes: the content's size modulo 2^32, here 4 GiB - 1
printf '\377\377\377\377' | dd of="$WORK/forged.tsv.gz" bs=1 conv=notrunc status=none \
    seek=$(($(stat -c %s "$WORK/forged.tsv.gz") - 4))
truncate -s 2G "$WORK/sparse.tsv"
printf '>r1\n' >"$WORK/endless.fa"
truncate -s 2G "$WORK/endless.fa"

printf '%-34s %10s %8s %s\n' case "peak KiB" "s" "exit"
run() {
    local name=$1 out
    shift
    rm -rf "$WORK/out"
    if out=$(timeout 60 /usr/bin/time -f '%M %e %x' "$CONVERT" -o "$WORK/out" "$@" 2>&1 >/dev/null); then :; fi
    local figures
    figures=$(tail -1 <<<"$out")
    if [[ $figures =~ ^[0-9]+\ [0-9.]+\ [0-9]+$ ]]; then
        read -r kib seconds status <<<"$figures"
        printf '%-34s %10s %8s %s\n' "$name" "$kib" "$seconds" "$status"
    else
        printf '%-34s %10s %8s %s\n' "$name" - ">60" "timed out"
    fi
}
run "two-line truth table" "truth:$WORK/two.tsv"
run "forged gzip trailer (4 GiB)" "truth:$WORK/forged.tsv.gz"
run "sparse 2 GiB table" "truth:$WORK/sparse.tsv"
run "/dev/zero table" "truth:/dev/zero"
run "reads file, 2 GiB sequence line" -r "$WORK/endless.fa" "truth:$WORK/two.tsv"
