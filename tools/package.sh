#!/usr/bin/env bash
# Makes the release packages and leaves them in dist/:
#   strewgen_<version>_amd64.deb          from the Linux build, build/
#   strewgen-<version>-windows-x64.zip    from the Windows build, build-windows/
# Installs what the builds need where it is missing, and builds both first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh --windows
version=$(sed -n 's/^project(strewgen VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSTREWGEN_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && cpack -G DEB)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSTREWGEN_WERROR=ON >/dev/null
cmake --build build-windows -j "$jobs"
(cd build-windows && cpack -G ZIP)

rm -rf dist
mkdir dist
cp "build/strewgen_${version}_${arch}.deb" "build-windows/strewgen-${version}-windows-x64.zip" dist/
echo "dist/:"
ls -l dist
