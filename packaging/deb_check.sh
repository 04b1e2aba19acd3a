#!/usr/bin/env bash
# The Debian package of a build, checked as a user would meet it:
#   packaging/deb_check.sh [--no-install] [BUILD_DIR]      (BUILD_DIR: build)
# makes the .deb with `cpack -G DEB` from BUILD_DIR (built already), checks that it carries the
# programs' version and dependencies found by dpkg-shlibdeps, unpacks it into an empty root
# with `dpkg-deb -x` and runs the three programs from there on the example files (examples/),
# their output byte for byte the build's. Then, as root, installs it with `dpkg -i`, checks that
# `man` finds each program's page and that the installed programs run, and removes it with
# `dpkg -r`. --no-install stops before that; a machine where the package is installed already
# is left as it is, and the check fails.
#
# Images that leave manual pages and documentation out of every package
# (/etc/dpkg/dpkg.cfg.d/ with path-exclude=/usr/share/man/*, as Debian's slim images have) would
# install the package without its pages: the install names this package's paths back in with
# --path-include, which dpkg applies after its configuration, so that `man` finds them there too.
set -euo pipefail
cd "$(dirname "$0")/.."

install=yes
if [[ ${1:-} == --no-install ]]; then
    install=no
    shift
fi
build=$(realpath "${1:-build}")
programs=(clusterscore clusterscore-convert clusterscore-report)

fail() {
    echo "deb_check: $*" >&2
    exit 1
}

if [[ $install == yes && $(id -u) != 0 ]]; then
    fail "dpkg -i and dpkg -r need root: run as root, or with --no-install"
fi
if [[ $install == yes ]] && dpkg-query -W -f='${Status}' clusterscore 2>/dev/null |
    grep -q 'install ok installed'; then
    fail "clusterscore is installed on this machine already; remove it (dpkg -r clusterscore) first"
fi
for program in "${programs[@]}"; do
    [[ -x $build/src/$program ]] || fail "$build/src/$program is not built"
done

work=$(mktemp -d)
installed=no
cleanup() {
    if [[ $installed == yes ]]; then dpkg -r clusterscore >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The package, and what its control file says.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/package/clusterscore_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no clusterscore_*.deb"
deb=${debs[0]}
echo "deb_check: $(basename "$deb")"
read -r _ version _ < <("$build/src/clusterscore" --version)
[[ $(dpkg-deb -f "$deb" Package) == clusterscore ]] || fail "the package is not named clusterscore"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
    fail "the package's version $(dpkg-deb -f "$deb" Version) is not the programs' $version"
[[ $(dpkg-deb -f "$deb" Section) == science ]] || fail "the package's section is not science"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
    [[ $depends == *"$library "* ]] || fail "Depends names no $library: \"$depends\""
done
echo "deb_check: Depends: $depends"

# The package unpacked into an empty root: its files, and the three programs run from there.
root=$work/root
mkdir "$root"
dpkg-deb -x "$deb" "$root"
for file in usr/share/doc/clusterscore/README.md usr/share/doc/clusterscore/copyright; do
    [[ -f $root/$file ]] || fail "the package holds no /$file"
done
for program in "${programs[@]}"; do
    page=$root/usr/share/man/man1/$program.1
    [[ -f $page ]] || fail "the package holds no manual page for $program"
    grep -q "^\.TH .*\"clusterscore $version\"" "$page" ||
        fail "the manual page of $program names another version than $version"
done

# Runs the three programs in `bin` on the example files, their outputs under `out`.
run_examples() {
    local bin=$1 out=$2
    mkdir -p "$out"
    for program in "${programs[@]}"; do
        "$bin/$program" --version >>"$out/versions"
    done
    "$bin/clusterscore" examples/reference.txt examples/clusters.txt >"$out/scores"
    "$bin/clusterscore-report" examples/reference.txt examples/clusters.txt >"$out/report" \
        2>"$out/report.err"
    # The reference as a truth table (READ<TAB>CLUSTER), converted back into a cluster file.
    awk '{ for (i = 1; i <= NF; ++i) print "read" $i "\t" NR }' examples/reference.txt \
        >"$work/truth.tsv"
    "$bin/clusterscore-convert" -o "$out/converted" "truth:$work/truth.tsv" 2>"$out/convert.err"
    "$bin/clusterscore" "$out/converted/truth.tsv.clusters" "$out/converted/truth.tsv.clusters" \
        >"$out/converted_scores"
}

run_examples "$build/src" "$work/built"
run_examples "$root/usr/bin" "$work/unpacked"
sed -i "s|$work/unpacked|OUT|g; s|$work/built|OUT|g" "$work/unpacked/convert.err"
sed -i "s|$work/unpacked|OUT|g; s|$work/built|OUT|g" "$work/built/convert.err"
diff -r "$work/built" "$work/unpacked" ||
    fail "the unpacked programs print other than the build's"
echo "deb_check: the unpacked programs score the example files as the build does:"
cat "$work/unpacked/scores"

[[ $install == yes ]] || exit 0

# Installed, found by man, and removed.
dpkg --path-include='/usr/share/man/man1/clusterscore*' \
    --path-include='/usr/share/doc/clusterscore/*' -i "$deb"
installed=yes
listed=$(dpkg -L clusterscore)
for program in "${programs[@]}"; do
    grep -qx "/usr/bin/$program" <<<"$listed" || fail "dpkg -L lists no /usr/bin/$program"
    grep -qx "/usr/share/man/man1/$program.1" <<<"$listed" ||
        fail "dpkg -L lists no manual page of $program"
    [[ -f /usr/share/man/man1/$program.1 ]] ||
        fail "/usr/share/man/man1/$program.1 was not installed (left out by dpkg's path filters?)"
    man -aw "$program" | grep -qx "/usr/share/man/man1/$program.1" ||
        fail "man -w $program does not find /usr/share/man/man1/$program.1"
done
MANPAGER=cat MANWIDTH=80 man clusterscore-report 2>/dev/null | grep -q "clusterscore-report" ||
    fail "man clusterscore-report shows no page"
echo "deb_check: man -w clusterscore-report: $(man -w clusterscore-report)"
run_examples /usr/bin "$work/installed"
sed -i "s|$work/installed|OUT|g" "$work/installed/convert.err"
diff -r "$work/built" "$work/installed" ||
    fail "the installed programs print other than the build's"

dpkg -r clusterscore
installed=no
for program in "${programs[@]}"; do
    [[ ! -e /usr/bin/$program && ! -e /usr/share/man/man1/$program.1 ]] ||
        fail "dpkg -r left /usr/bin/$program or its manual page behind"
done
echo "deb_check: installed with dpkg -i, found by man, removed with dpkg -r"
