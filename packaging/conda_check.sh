#!/usr/bin/env bash
# The conda recipe (packaging/conda/), built and tested as conda-build would, without conda:
#   packaging/conda_check.sh
# copies the checkout's files (those git tracks or would track; without .git, as conda-build's
# source archive has them) into a fresh SRC_DIR, runs the recipe's build.sh there with PREFIX an
# empty temporary prefix and CPU_COUNT, CXX/CC, CXXFLAGS/CFLAGS/CPPFLAGS, LDFLAGS and CMAKE_ARGS
# set as conda's compiler packages set them (the machine's g++ as the compiler), checks that the
# build used those flags and installed the programs and their manual pages into PREFIX, then
# runs the recipe's own test commands, read from meta.yaml (packaging/conda_recipe.py renders
# it: Debian's python3-jinja2 and python3-yaml), in a test folder holding its source_files, with
# $PREFIX/bin first on the PATH, as conda-build's run_test.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "conda_check: $*" >&2
    exit 1
}

python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
recipe_dir=$PWD/packaging/conda
meta=$recipe_dir/meta.yaml
# The recipe's value at KEY, one line per item.
recipe() {
    "$python" packaging/conda_recipe.py "$meta" "$1" | tr '\0' '\n'
}
name=$(recipe package.name)
version=$(recipe package.version)
[[ $name == clusterscore ]] || fail "the recipe's package is \"$name\", not clusterscore"
echo "conda_check: $name $version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SRC_DIR=$work/src PREFIX=$work/prefix BUILD_PREFIX=$work/build_prefix
export RECIPE_DIR=$recipe_dir PKG_NAME=$name PKG_VERSION=$version PKG_BUILDNUM=0
mkdir -p "$SRC_DIR" "$PREFIX/bin" "$PREFIX/lib" "$PREFIX/include" "$BUILD_PREFIX/bin"

# The sources, as a release archive holds them: no .git, so --version names no commit.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
        tar --null -T - -cf - | tar -xf - -C "$SRC_DIR"
else
    tar --exclude=./.git --exclude='./build*' -cf - . | tar -xf - -C "$SRC_DIR"
fi

# What conda's compiler packages export (linux-64 and linux-aarch64), on this machine's g++.
export CPU_COUNT=${CPU_COUNT:-$(nproc)}
export CXX=g++ CC=gcc
arch_flags=""
[[ $(uname -m) == x86_64 ]] && arch_flags="-march=nocona -mtune=haswell"
export CFLAGS="$arch_flags -ftree-vectorize -fPIC -fstack-protector-strong -fno-plt -O2 -ffunction-sections -pipe -isystem $PREFIX/include"
export CXXFLAGS="-fvisibility-inlines-hidden -std=c++17 -fmessage-length=0 $CFLAGS"
export CPPFLAGS="-DNDEBUG -D_FORTIFY_SOURCE=2 -O2 -isystem $PREFIX/include"
export LDFLAGS="-Wl,-O2 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro -Wl,-z,now -Wl,--disable-new-dtags -Wl,--gc-sections -Wl,--allow-shlib-undefined -Wl,-rpath,$PREFIX/lib -Wl,-rpath-link,$PREFIX/lib -L$PREFIX/lib"
export CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$PREFIX -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PROGRAM_PATH=$BUILD_PREFIX/bin;$PREFIX/bin"

(cd "$SRC_DIR" && bash "$RECIPE_DIR/build.sh") >"$work/build.log" 2>&1 ||
    { tail -n 50 "$work/build.log" >&2; fail "build.sh failed (the end of its log above)"; }
echo "conda_check: build.sh built and installed into PREFIX"

# The build took conda's variables: its compiler flags reached every compilation (CMake reads
# CXXFLAGS), and its linker flags the programs (the run path into $PREFIX/lib that LDFLAGS gives).
commands=$SRC_DIR/build/compile_commands.json
[[ -f $commands ]] || fail "the build wrote no compile_commands.json"
grep -q -- '-fstack-protector-strong' "$commands" ||
    fail "CXXFLAGS did not reach the compiler (no -fstack-protector-strong in compile_commands.json)"
if grep '"command"' "$commands" | grep -qv -- '-fvisibility-inlines-hidden'; then
    fail "a compilation went without CXXFLAGS"
fi
for program in clusterscore clusterscore-convert clusterscore-report; do
    [[ -x $PREFIX/bin/$program ]] || fail "build.sh installed no \$PREFIX/bin/$program"
    [[ -f $PREFIX/share/man/man1/$program.1 ]] ||
        fail "build.sh installed no \$PREFIX/share/man/man1/$program.1"
    readelf -d "$PREFIX/bin/$program" | grep -E 'R(UN)?PATH' | grep -qF "$PREFIX/lib" ||
        fail "$program has no run path into \$PREFIX/lib: LDFLAGS did not reach the linker"
done
readelf -d "$PREFIX/bin/clusterscore" | grep -q 'NEEDED.*libisal' ||
    fail "clusterscore does not link isa-l"

# The recipe's test: its source_files copied into the test folder, its commands run there in
# one script under `set -ex`, the installed programs first on the PATH.
test_dir=$work/test
mkdir "$test_dir"
while IFS= read -r file; do
    [[ -f $SRC_DIR/$file ]] || fail "the test's source file $file is not in the sources"
    mkdir -p "$test_dir/$(dirname "$file")"
    cp "$SRC_DIR/$file" "$test_dir/$file"
done < <(recipe test.source_files)
license_file=$(recipe about.license_file)
[[ -f $SRC_DIR/$license_file ]] || fail "the recipe's license_file $license_file is not in the sources"
{
    echo 'set -ex'
    "$python" packaging/conda_recipe.py "$meta" test.commands | tr '\0' '\n'
} >"$test_dir/run_test.sh"
(
    cd "$test_dir"
    export PATH=$PREFIX/bin:$PATH
    [[ $(command -v clusterscore) == "$PREFIX/bin/clusterscore" ]] ||
        fail "clusterscore on the PATH is $(command -v clusterscore), not PREFIX's"
    bash run_test.sh
) >"$work/test.log" 2>&1 || { cat "$work/test.log" >&2; fail "the recipe's test commands failed"; }
echo "conda_check: the recipe's test commands pass against PREFIX:"
sed '1d; s/^/  /' "$test_dir/run_test.sh"
echo "conda_check: $("$PREFIX/bin/clusterscore" --version)"
