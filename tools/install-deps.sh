#!/usr/bin/env bash
# Installs the packages the build and the tests need, only those missing.
# With --windows, also those the Windows build and its tests need: the
# MinGW-w64 cross compiler and Wine.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  zlib1g-dev libtomlplusplus-dev
  # strewgen --serve: Boost.Beast over Boost.Asio, header-only.
  libboost-dev
  # The world page: Leaflet is built into the preview, and its tests run
  # the page in a headless Chromium through Selenium.
  libjs-leaflet chromium chromium-driver python3-selenium
  clang libclang-rt-14-dev
  # The packages: gzip'd manual pages, groff for their text form, and
  # dpkg-shlibdeps (dpkg-dev, which needs file) for the .deb's dependencies.
  gzip groff-base dpkg-dev file)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
