#!/usr/bin/env bash
# Unpacks arm64's zlib and GoogleTest, as Debian packages them, into a sysroot for the aarch64
# cross build (cmake/aarch64-linux-gnu.cmake with -DCLUSTERSCORE_AARCH64_SYSROOT=SYSROOT), and
# leaves the machine as it was: apt reads the machine's package sources, but keeps its lists of
# arm64 packages, its caches and an empty record of what is installed in a directory of its own,
# removed at the end, so dpkg learns of no arm64 architecture and nothing is installed. Root is
# not needed.
#   cmake/aarch64-sysroot.sh build-aarch64-sysroot
set -euo pipefail
if (($# != 1)); then
    echo "usage: $0 SYSROOT" >&2
    exit 2
fi
sysroot=$(realpath -m "$1")
packages=(zlib1g:arm64 zlib1g-dev:arm64 libgtest-dev:arm64)
# The sysroot is made afresh each time; a directory that this script did not make is never removed.
marker=.clusterscore-aarch64-sysroot
if [[ -e $sysroot && ! -e $sysroot/$marker ]]; then
    echo "$0: $sysroot exists and is not a sysroot this script made" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache" "$work/debs"
: >"$work/status"
# As root, apt downloads as its own user, _apt, who must reach and write where the files go.
if ((EUID == 0)) && id _apt >/dev/null 2>&1; then
    chmod 755 "$work"
    chown _apt "$work/debs"
fi
# arm64 as apt's only architecture, so that it fetches no other lists; lists, caches and a
# record of what is installed of its own; and none of the machine's commands run after an
# update, which would refresh what the machine derives from its own lists.
cat >"$work/apt.conf" <<END
APT::Architecture "arm64";
#clear APT::Architectures;
APT::Architectures { "arm64"; };
Dir::State::Lists "$work/lists";
Dir::Cache "$work/cache";
Dir::State::Status "$work/status";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
END
apt=(apt-get -qq -c "$work/apt.conf")
"${apt[@]}" update
(cd "$work/debs" && "${apt[@]}" download "${packages[@]}")

# /lib is /usr/lib, as on Debian: a library's directory (usr/lib/aarch64-linux-gnu for
# libz.so), which the cross build's programs keep as their run path, then also holds the
# libraries that the packages put in /lib (libz.so.1).
rm -rf "$sysroot"
mkdir -p "$sysroot/usr/lib"
ln -s usr/lib "$sysroot/lib"
for deb in "$work"/debs/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$sysroot"
done
# A link to an absolute path (libz.so -> /lib/aarch64-linux-gnu/libz.so.1.2.13) would lead out
# to the build machine's files: it leads to the sysroot's own instead.
while IFS= read -r -d '' link; do
    ln -sfnr "$sysroot$(readlink "$link")" "$link"
done < <(find "$sysroot" -type l -lname '/*' -print0)
touch "$sysroot/$marker"
echo "arm64 sysroot in $sysroot:" "${packages[@]}"
