#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all
# are present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config binutils
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libzip-dev libpugixml-dev libcpp-httplib-dev libssl-dev libsodium-dev libdeflate-dev
  # signing releases and checking them: the tests sign with minisign too; Authenticode for Windows
  minisign osslsigncode
  ca-certificates curl zip unzip time
  # fuzz/run.sh: clang with libFuzzer, and ip to bring up loopback in a namespace of its own
  clang-14 libclang-rt-14-dev libfuzzer-14-dev iproute2
  # clang-query: the check that paths and narrow text meet only in integration/Utf8Path.h
  clang-tools-14
  # the Windows build: the cross compiler, its zlib, Debian's sources of the other libraries,
  # GoogleTest's sources, and Wine to run the tests
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev googletest wine wine64
  # libsodium's Debian source carries no configure script: it is made as Debian's build does
  autoconf automake libtool
  # the window, its fonts, Qt's own dialog texts in Russian, and the headless demo
  qt6-base-dev qt6-translations-l10n fonts-wine
  xvfb xdotool imagemagick procps
  # the library fault tests watch the flushes and renames of a change
  strace
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
