#!/usr/bin/env bash
# Cross-builds what the DOCX and ODT writers need for the Windows converter:
# libzip and libxml2 from Debian's source packages, as static libraries,
# with mingw-w64, over Debian's zlib for mingw-w64 (libz-mingw-w64-dev).
# The sources come through apt with a source list of its own in WORK, so the
# system's apt setup is left alone. Made once; later runs reuse it.
#   windows_office_libraries.sh WORK     the libraries land in WORK/prefix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$work/prefix
[ -f "$prefix/.complete" ] && exit 0
. "$root/cmake/packages.sh"
ensure_packages cmake ninja-build g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev xz-utils

apt_dir=$work/apt
rm -rf "$apt_dir" "$work/src" "$prefix" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
. /etc/os-release
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $VERSION_CODENAME main" \
    >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only libzip libxml2 >/dev/null &&
    for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done)

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)
jobs=${EWP4_JOBS:-$(nproc)}
build() {  # build SOURCE_GLOB OPTIONS...
    local source
    source=$(echo "$work"/src/$1)
    { cmake -S "$source" -B "$source/build" "${cross[@]}" "${@:2}" &&
        cmake --build "$source/build" -j "$jobs" && cmake --install "$source/build"; } >"$source.log" 2>&1 ||
        { cat "$source.log"; echo "cannot build $source (log: $source.log)"; exit 1; }
}
# Deflate is all a DOCX or ODT container needs; no encryption, no tools.
build 'libzip-*/' -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
# The writer only writes UTF-8 XML: no iconv, no network, no compression.
build 'libxml2-*/' -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_ICU=OFF
# Their notices go into the zip's licence file (cmake/windows_package.cmake).
for package in libzip libxml2; do
    mkdir -p "$prefix/share/licenses/$package"
    cp "$work"/src/$package-*/debian/copyright "$prefix/share/licenses/$package/copyright"
done
mkdir -p "$prefix/share/licenses/zlib"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/licenses/zlib/copyright"
touch "$prefix/.complete"
