#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build (libcurl over Schannel, libzip, pugixml,
# libsodium, libdeflate, GoogleTest) with mingw-w64 from Debian's sources of the versions the
# Linux build uses, once per machine, into a cache keyed by version. Prints the install
# prefixes, ";"-separated.
set -euo pipefail

triplet=x86_64-w64-mingw32
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${KESTRIO_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrio-mingw}
jobs=${KESTRIO_JOBS:-2}
mkdir -p "$cache"

log() { echo "windows-deps: $*" >&2; }

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# apt-get with a private state holding deb-src twins of the machine's own entries, so that
# neither the system's source list nor its package lists change.
apt_sources_dir=$cache/apt
private_apt() {
  apt-get -o Dir::Etc::SourceList="$apt_sources_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_sources_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_sources_dir/lists" \
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" "$@"
}

prepare_private_apt() {
  [ -f "$apt_sources_dir/ready" ] && return
  rm -rf "$apt_sources_dir"
  mkdir -p "$apt_sources_dir/sources.list.d" "$apt_sources_dir/lists/partial"
  : >"$apt_sources_dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_sources_dir/sources.list"
  fi
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_sources_dir/sources.list.d/$(basename "$file")"
  done
  for file in /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$apt_sources_dir/sources.list.d/$(basename "$file")"
  done
  log "fetching the source package lists"
  private_apt update -qq >&2
  touch "$apt_sources_dir/ready"
}

# Unpacks Debian's source of package=version into $2 (patched, as Debian builds it).
fetch_source() {
  local package=$1 version=$2 into=$3
  prepare_private_apt
  mkdir -p "$into"
  (cd "$into" && private_apt source -qq "$package=$version" >&2)
}

cmake_cross() {
  local source=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DKESTRIO_MINGW_PREFIXES="$prefixes" "$@" >&2
  cmake --build "$build" -j "$jobs" >&2
  cmake --install "$build" >&2
}

zlib=/usr/$triplet/lib/libz.a
prefixes=""

# build_cached <name> <version> <function>: the function gets a source folder to fill and
# the prefix to install into; the prefix is put in place only once it is complete.
build_cached() {
  local name=$1 version=$2 recipe=$3
  local prefix=$cache/$name-$version
  if [ ! -d "$prefix" ]; then
    log "building $name $version"
    local work
    work=$(mktemp -d "$cache/.work-$name.XXXXXX")
    local started=$SECONDS
    "$recipe" "$version" "$work" "$work/prefix"
    mv "$work/prefix" "$prefix"
    rm -rf "$work"
    log "$name $version built in $((SECONDS - started)) s"
  fi
  prefixes=${prefixes:+$prefixes;}$prefix
}

build_pugixml() {
  fetch_source pugixml "$1" "$2/src"
  cmake_cross "$(echo "$2"/src/pugixml-*/)" "$2/build" "$3" -DPUGIXML_BUILD_TESTS=OFF
}

build_libzip() {
  fetch_source libzip "$1" "$2/src"
  cmake_cross "$(echo "$2"/src/libzip-*/)" "$2/build" "$3" \
    -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR=/usr/$triplet/include \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

# HTTP only, the system's TLS (Schannel) and trust store, nothing optional.
build_curl() {
  fetch_source curl "$1" "$2/src"
  cmake_cross "$(echo "$2"/src/curl-*/)" "$2/build" "$3" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
    -DCURL_USE_GNUTLS=OFF -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_STATICLIB=ON
}

# Static only, with its own build system, whose configure script Debian's source makes first.
build_libsodium() {
  fetch_source libsodium "$1" "$2/src"
  local source
  source=$(echo "$2"/src/libsodium-*/)
  (cd "$source" && autoreconf -fi >&2 && ./configure --host=$triplet --prefix="$3" --disable-shared --enable-static \
    --disable-dependency-tracking --disable-pie >&2 && make -j "$jobs" >&2 && make install >&2)
}

# Static only; its own Makefile, whose static library is named for Windows tools, so it is
# installed under the name the linker looks for.
build_libdeflate() {
  fetch_source libdeflate "$1" "$2/src"
  local source
  source=$(echo "$2"/src/libdeflate-*/)
  make -C "$source" -j "$jobs" CC=$triplet-gcc-posix AR=$triplet-ar CFLAGS=-O2 libdeflatestatic.lib >&2
  install -D -m 644 "$source/libdeflatestatic.lib" "$3/lib/libdeflate.a"
  install -D -m 644 "$source/libdeflate.h" "$3/include/libdeflate.h"
}

build_googletest() {
  cp -r /usr/src/googletest "$2/src"
  cmake_cross "$2/src" "$2/build" "$3" -Dgtest_disable_pthreads=ON
}

build_cached pugixml "$(source_version libpugixml-dev)" build_pugixml
build_cached libzip "$(source_version libzip-dev)" build_libzip
build_cached curl "$(source_version libcurl4-openssl-dev)" build_curl
build_cached libsodium "$(source_version libsodium-dev)" build_libsodium
build_cached libdeflate "$(source_version libdeflate-dev)" build_libdeflate
build_cached googletest "$(source_version googletest)" build_googletest
echo "$prefixes"
