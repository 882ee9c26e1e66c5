#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all
# are present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config binutils
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libzip-dev libpugixml-dev libcpp-httplib-dev libssl-dev
  ca-certificates curl zip unzip time
  qt6-base-dev fonts-wine
  xvfb xdotool imagemagick procps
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
