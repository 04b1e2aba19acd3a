#!/usr/bin/env bash
# The static programs of a build (-DCLUSTERSCORE_STATIC=ON), checked as one file each that runs
# on any Linux of its architecture:
#   packaging/static_check.sh [--emulator PROGRAM] STATIC_BUILD DYNAMIC_BUILD
# checks that the three programs in STATIC_BUILD/src have no dynamic section (so no NEEDED
# library and no loader) and hold none of glibc's name-service functions (getpwnam,
# getaddrinfo, ...), which a static program would load from the machine's shared libraries at
# run time. Then it runs them with an empty environment on the example files (examples/: the
# scorer on plain and gzip-compressed inputs, the report with its per-cluster table and page,
# the converter on the reference as a truth table) and compares every output byte for byte with
# DYNAMIC_BUILD's programs', run as usual. As root, natively, it runs them again in an empty
# root (chroot) that holds only them and their inputs. With --emulator (a cross build:
# qemu-aarch64), the static programs run under PROGRAM, given nothing else: no sysroot.
# Every run has a time bound, so that a program that hangs fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

emulator=()
if [[ ${1:-} == --emulator ]]; then
    emulator=("$2")
    shift 2
fi
if (($# != 2)); then
    echo "usage: $0 [--emulator PROGRAM] STATIC_BUILD DYNAMIC_BUILD" >&2
    exit 2
fi
static=$(realpath "$1")
dynamic=$(realpath "$2")
programs=(clusterscore clusterscore-convert clusterscore-report)

fail() {
    echo "static_check: $*" >&2
    exit 1
}

for program in "${programs[@]}"; do
    [[ -x $static/src/$program ]] || fail "$static/src/$program is not built"
    [[ -x $dynamic/src/$program ]] || fail "$dynamic/src/$program is not built"
done

# No dynamic section, no name service. readelf reads the ELF files of every architecture. The
# name service is what glibc's static link warns of; the C library's locale and character set
# code (setlocale, iconv), which libstdc++ brings in, loads nothing while a program keeps the
# "C" locale, as these do.
name_service='getpw(nam|uid|ent)|getgr(nam|gid|ent)|getgrouplist|initgroups|getspnam'
name_service+='|getaddrinfo|getnameinfo|gethost(by|ent)|getserv(by|ent)|getproto(by|ent)'
name_service+='|getnet(by|ent)|__nss_|_nss_'
for program in "${programs[@]}"; do
    file=$static/src/$program
    sections=$(readelf -d "$file")
    if grep -q NEEDED <<<"$sections" || ! grep -q 'no dynamic section' <<<"$sections"; then
        fail "$file is not static: readelf -d lists"$'\n'"$sections"
    fi
    calls=$(readelf -Ws --wide "$file" | awk '{ print $8 }' | grep -E "^($name_service)" |
        sort -u | tr '\n' ' ' || true)
    [[ -z $calls ]] || fail "$file calls glibc's name service: $calls"
    machine=$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')
    echo "static_check: $program: $machine, no dynamic section, no name service"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gzip -c examples/reference.txt >"$work/reference.txt.gz"
awk '{ for (i = 1; i <= NF; ++i) print "read" $i "\t" NR }' examples/reference.txt \
    >"$work/truth.tsv"

# Runs the three programs of `bin` on the example files, each through the command that follows
# (timeout, env -i, an emulator, chroot ROOT), their outputs under `out`; `root` is where the
# programs' / is on this machine (empty: /). The messages and the page's call name `out` OUT and
# `bin` BIN. The example files are named as examples/... from the working directory.
run_examples() {
    local root=$1 out=$2 bin=$3
    shift 3
    local run=(timeout 120 "$@")
    mkdir -p "$root$out"
    for program in "${programs[@]}"; do
        "${run[@]}" "$bin/$program" --version >>"$root$out/versions"
    done
    "${run[@]}" "$bin/clusterscore" examples/reference.txt examples/clusters.txt \
        >"$root$out/scores"
    "${run[@]}" "$bin/clusterscore" "$work/reference.txt.gz" examples/clusters.txt \
        >"$root$out/gzip_scores"
    # The report on its default threads and on one.
    "${run[@]}" "$bin/clusterscore-report" --per-cluster "$out/per_cluster.tsv" \
        --html "$out/report.html" examples/reference.txt examples/clusters.txt \
        "gzip=$work/reference.txt.gz" >"$root$out/report" 2>"$root$out/report.err"
    "${run[@]}" "$bin/clusterscore-report" -t 1 -f json examples/reference.txt \
        examples/clusters.txt >"$root$out/report.json" 2>>"$root$out/report.err"
    "${run[@]}" "$bin/clusterscore-convert" -o "$out/converted" "truth:$work/truth.tsv" \
        2>"$root$out/convert.err"
    "${run[@]}" "$bin/clusterscore" "$out/converted/truth.tsv.clusters" \
        "$out/converted/truth.tsv.clusters" >"$root$out/converted_scores"
    sed -i "s|$out|OUT|g; s|$bin/|BIN/|g" \
        "$root$out/report.err" "$root$out/convert.err" "$root$out/report.html"
}

run_examples "" "$work/dynamic" "$dynamic/src"
# env -i: no locale, no PATH, no HOME; the programs need none of them.
run_examples "" "$work/static" "$static/src" env -i "${emulator[@]}"
diff -r "$work/dynamic" "$work/static" ||
    fail "the static programs${emulator:+ under ${emulator[*]}} print other than $dynamic's"
echo "static_check: the static programs${emulator:+ under ${emulator[*]}} score the example" \
    "files as $dynamic's do:"
cat "$work/static/scores"

# As root, natively: the programs in an empty root, which holds them (in /bin) and their inputs
# alone: no /etc, /proc, /dev or library. chroot starts at /, where examples/ is.
[[ ${#emulator[@]} == 0 ]] || exit 0
if [[ $(id -u) != 0 ]]; then
    echo "static_check: not root: the run in an empty root is left out"
    exit 0
fi
root=$work/root
mkdir -p "$root/bin" "$root$work"
cp "${programs[@]/#/$static/src/}" "$root/bin/"
cp -r examples "$root/examples"
cp "$work/reference.txt.gz" "$work/truth.tsv" "$root$work/"
run_examples "$root" "$work/chrooted" /bin env -i "$(command -v chroot)" "$root"
diff -r "$work/dynamic" "$root$work/chrooted" ||
    fail "the static programs in an empty root print other than $dynamic's"
echo "static_check: in an empty root (no /etc, /proc, /dev, libraries) they print the same"
