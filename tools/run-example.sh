#!/usr/bin/env bash
# Builds strewgen and strewgen-preview, makes the example world map once,
# runs strewgen with the example rules over an area of it in example/run/,
# and draws what it placed with strewgen-preview. The tests are not built:
# tools/run-tests.sh builds and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# Only what the example needs: the two tools and the map maker. The build's
# own progress shows, a line a step; the whole output is kept in a log.
echo "building strewgen and strewgen-preview in build/ (the first run compiles them:"
echo "a few minutes on two cores; later runs only what changed)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
log=build/example-build.log
# package_files: the gzip'd manual pages and changelog that
# `cmake --install build` installs.
if ! cmake --build build -j "$jobs" --target strewgen strewgen-preview make_example_map \
  package_files 2>&1 |
  tee "$log" | { grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' || true; }; then
  echo "the build failed; the end of its output ($log):"
  tail -n 30 "$log"
  exit 1
fi

mkdir -p example/run
# The map is made again when its generator has changed since.
stamp=$(cksum <tools/make_example_map.cc)
if [ ! -f example/world.map ] || [ "$(cat example/world.map.stamp 2>/dev/null)" != "$stamp" ]; then
  echo "making the example world map example/world.map ..."
  build/make_example_map example/world.map.part
  mv example/world.map.part example/world.map
  echo "$stamp" >example/world.map.stamp
fi
# The example files for the run and the painting loop; one the user has
# changed since is kept.
bash tools/setup-example-run.sh example/run

cd example/run
echo "running: strewgen ../world.map 3328 1280 3583 1535"
../../build/strewgen ../world.map 3328 1280 3583 1535
records=$(grep -c '^SECTION WORLDITEM' items.wsc || true)
echo "wrote $(pwd)/items.wsc: $records records"
echo
echo "running: strewgen-preview --palette palette.txt ../world.map"
# This script's own picture, drawn anew each time (one drawn before the
# preview marked its pictures would take --force).
rm -f preview.png
../../build/strewgen-preview --palette palette.txt ../world.map >summary.txt
head -n 12 summary.txt
echo "... (the whole summary: $(pwd)/summary.txt)"
echo "the picture: $(pwd)/preview.png"
echo
# The same run as a page over the whole world, to pan and zoom in a browser.
echo "running: strewgen-preview --palette palette.txt --html page ../world.map"
../../build/strewgen-preview --palette palette.txt --html page ../world.map >/dev/null
echo "the world page: $(pwd)/page/index.html (open it in a browser, from the disk;"
echo "the address keeps the view: #x=3450&y=1400&z=2 shows cell 3450,1400 at 4 pixels a cell)"
echo
echo "the painting loop (README) runs here, with the tools on the path:"
echo "  cd example/run && export PATH=\"\$PWD/../../build:\$PATH\""
echo "and starts with the live loop: it runs, serves the world page and runs again"
echo "on every save of the rule file or a mask (Ctrl-C ends it); open the address"
echo "it prints and point at a cell to read why it got what it got:"
echo "  strewgen --serve -r strewgen.toml -a 3300,1200,3899,1719 ../world.map"
