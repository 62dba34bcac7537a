#!/usr/bin/env bash
# Makes the release packages with tools/package.sh and checks them as a user
# gets them: each holds exactly the files it should, its tools, its name and
# CHANGELOG.md agree on the project's version, and the packaged tools,
# unpacked into a scratch folder (the .deb with dpkg-deb -x, the zip's
# Windows executables run under Wine), write the same bytes as the build's
# on the whole example world.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/package.sh
version=$(sed -n 's/^project(strewgen VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb="$root/dist/strewgen_${version}_${arch}.deb"
zip="$root/dist/strewgen-${version}-windows-x64.zip"

scratch=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
passed=0
failed=0

# check NAME COMMAND...: one check; the command prints why when it fails.
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok $name"
    passed=$((passed + 1))
  else
    echo "FAILED $name"
    printf '%s\n' "$output" | sed 's/^/  /'
    failed=$((failed + 1))
  fi
}

# same TEXT EXPECTED: fails, showing both, when they differ.
same() {
  [ "$1" = "$2" ] && return 0
  echo "found:    $1"
  echo "expected: $2"
  return 1
}

# same_list EXPECTED ACTUAL: two lists of names, one per line, in any order.
same_list() {
  diff <(printf '%s\n' "$1" | sort) <(printf '%s\n' "$2" | sort) &&
    return 0
  echo "(< the package should hold, > it holds)"
  return 1
}

# manual_pages COMPARE FOLDER: each page of the manual in doc/ as the
# package holds it in FOLDER, compared by COMPARE with the source.
manual_pages() {
  local page
  for page in doc/*.md; do
    "$1" "$2/$(basename "$page")" "$page" || return 1
  done
}

# crlf_text FILE SOURCE: FILE is SOURCE with CR LF line ends everywhere.
crlf_text() {
  if grep -q $'[^\r]$\|^$' "$1"; then
    echo "$1: a line without CR LF"
    return 1
  fi
  [ -z "$2" ] || cmp <(tr -d '\r' <"$1") "$2"
}

# The example world, and what the build's own tools make of it: the whole
# world scattered with the example rules, and its picture with the example
# palette.
echo "the build's tools on the example world"
map="$scratch/world.map"
build/make_example_map "$map"
outputs=(status stdout items.wsc preview-status preview-stdout preview.png
  layered-status layered-stdout layered.wsc)
# run_tools STREWGEN PREVIEW FOLDER [RUNNER]: both tools in FOLDER, which
# holds strewgen.txt, strewgen.toml, town.wsc, masks/forest.png and palette.txt; each one's output and
# status go to files there.
run_tools() {
  local strewgen=$1 preview=$2 folder=$3 runner=${4:-}
  (
    cd "$folder"
    status=0
    $runner "$strewgen" "$map" 0 0 6143 4095 >stdout 2>&1 || status=$?
    echo "$status" >status
    status=0
    $runner "$preview" --palette palette.txt "$map" >preview-stdout 2>&1 || status=$?
    echo "$status" >preview-status
    status=0
    $runner "$strewgen" -r strewgen.toml -o layered.wsc "$map" 0 0 6143 4095 \
      >layered-stdout 2>&1 || status=$?
    echo "$status" >layered-status
  )
}
# same_outputs FOLDER: FOLDER holds what the build's tools wrote, byte for byte.
same_outputs() {
  local file status=0
  for file in "${outputs[@]}"; do
    cmp "$scratch/build-run/$file" "$1/$file" || status=1
  done
  return $status
}
mkdir "$scratch/build-run"
cp examples/strewgen.txt examples/strewgen.toml examples/town.wsc examples/palette.txt \
  "$scratch/build-run/"
mkdir "$scratch/build-run/masks"
cp examples/masks/forest.png "$scratch/build-run/masks/"
run_tools "$root/build/strewgen" "$root/build/strewgen-preview" "$scratch/build-run"
check "the build's run finished" same "$(cat "$scratch/build-run/status")" 0
check "the build's layered run finished" same "$(cat "$scratch/build-run/layered-status")" 0

echo "$(basename "$deb")"
check "its name is the version's" test -f "$deb"
control() { dpkg-deb -f "$deb" "$1"; }
check "control: package, version, architecture" same \
  "$(control Package) $(control Version) $(control Architecture)" "strewgen $version $arch"
check "control: a maintainer, a description" test -n "$(control Maintainer)" -a \
  -n "$(control Description)"
check "control: the C library among the dependencies" grep -q '^libc6 ' \
  <(control Depends | tr ',' '\n' | sed 's/^ *//')
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
check "the files it holds" same_list "./usr/bin/strewgen
./usr/bin/strewgen-preview
./usr/share/man/man1/strewgen.1.gz
./usr/share/man/man1/strewgen-preview.1.gz
./usr/share/doc/strewgen/README.md
./usr/share/doc/strewgen/doc/architecture.md
./usr/share/doc/strewgen/doc/benchmark.md
./usr/share/doc/strewgen/doc/classic-rules.md
./usr/share/doc/strewgen/doc/command-line.md
./usr/share/doc/strewgen/doc/layered-rules.md
./usr/share/doc/strewgen/doc/masks.md
./usr/share/doc/strewgen/doc/natural-placement.md
./usr/share/doc/strewgen/doc/packages.md
./usr/share/doc/strewgen/doc/preview.md
./usr/share/doc/strewgen/doc/varied-density.md
./usr/share/doc/strewgen/doc/windows.md
./usr/share/doc/strewgen/changelog.gz
./usr/share/doc/strewgen/examples/strewgen.txt
./usr/share/doc/strewgen/examples/strewgen.toml
./usr/share/doc/strewgen/examples/town.wsc
./usr/share/doc/strewgen/examples/palette.txt
./usr/share/doc/strewgen/examples/masks/forest.png" "$deb_files"
unpacked="$scratch/deb"
dpkg-deb -x "$deb" "$unpacked"
docs="$unpacked/usr/share/doc/strewgen"
deb_docs() {
  cmp "$docs/README.md" README.md && cmp <(zcat "$docs/changelog.gz") CHANGELOG.md &&
    manual_pages cmp "$docs/doc" &&
    cmp "$docs/examples/strewgen.txt" examples/strewgen.txt &&
    cmp "$docs/examples/strewgen.toml" examples/strewgen.toml &&
    cmp "$docs/examples/town.wsc" examples/town.wsc &&
    cmp "$docs/examples/palette.txt" examples/palette.txt &&
    cmp "$docs/examples/masks/forest.png" examples/masks/forest.png &&
    cmp <(zcat "$unpacked/usr/share/man/man1/strewgen.1.gz") doc/strewgen.1 &&
    cmp <(zcat "$unpacked/usr/share/man/man1/strewgen-preview.1.gz") doc/strewgen-preview.1
}
check "README, changelog, examples and manual pages as in the source" deb_docs
check "strewgen --version" same "$("$unpacked/usr/bin/strewgen" --version)" \
  "strewgen $version"
check "strewgen-preview --version" same \
  "$("$unpacked/usr/bin/strewgen-preview" --version)" "strewgen-preview $version"
check "CHANGELOG.md starts at the version" same \
  "$(sed -n 's/^## \([^ ]*\).*/\1/p' CHANGELOG.md | head -n 1)" "$version"
mkdir "$scratch/deb-run"
# A file the package lacks fails the checks above, and the run below.
cp "$docs/examples/strewgen.txt" "$docs/examples/strewgen.toml" "$docs/examples/town.wsc" \
  "$docs/examples/palette.txt" "$scratch/deb-run/" || true
cp -r "$docs/examples/masks" "$scratch/deb-run/" || true
run_tools "$unpacked/usr/bin/strewgen" "$unpacked/usr/bin/strewgen-preview" \
  "$scratch/deb-run"
check "the packaged tools write what the build's do" same_outputs "$scratch/deb-run"

echo "$(basename "$zip")"
check "its name is the version's" test -f "$zip"
top="strewgen-${version}-windows-x64"
zip_files=$(cmake -E tar tf "$zip" | grep -v '/$')
check "the files it holds" same_list "$top/strewgen.exe
$top/strewgen-preview.exe
$top/README.txt
$top/doc/architecture.md
$top/doc/benchmark.md
$top/doc/classic-rules.md
$top/doc/command-line.md
$top/doc/layered-rules.md
$top/doc/masks.md
$top/doc/natural-placement.md
$top/doc/packages.md
$top/doc/preview.md
$top/doc/varied-density.md
$top/doc/windows.md
$top/CHANGELOG.txt
$top/manual/strewgen.txt
$top/manual/strewgen-preview.txt
$top/examples/strewgen.txt
$top/examples/strewgen.toml
$top/examples/town.wsc
$top/examples/palette.txt
$top/examples/masks/forest.png" "$zip_files"
(cd "$scratch" && cmake -E tar xf "$zip")
folder="$scratch/$top"
zip_docs() {
  crlf_text "$folder/README.txt" README.md &&
    manual_pages crlf_text "$folder/doc" &&
    crlf_text "$folder/CHANGELOG.txt" CHANGELOG.md &&
    crlf_text "$folder/examples/strewgen.txt" examples/strewgen.txt &&
    crlf_text "$folder/examples/strewgen.toml" examples/strewgen.toml &&
    cmp "$folder/examples/town.wsc" examples/town.wsc &&
    crlf_text "$folder/examples/palette.txt" examples/palette.txt &&
    cmp "$folder/examples/masks/forest.png" examples/masks/forest.png
}
check "README, changelog and examples as in the source, with CR LF" zip_docs
# The manual pages set as text, with their titles and the version.
zip_manual() {
  local page status=0
  for page in strewgen strewgen-preview; do
    crlf_text "$folder/manual/$page.txt" "" || status=1
    grep -q "^${page^^}(1) .* ${page^^}(1)" "$folder/manual/$page.txt" ||
      { echo "$page.txt: no title line"; status=1; }
    grep -q "^strewgen $version " "$folder/manual/$page.txt" ||
      { echo "$page.txt: no \"strewgen $version\" in the footer"; status=1; }
  done
  return $status
}
check "manual pages as text with CR LF" zip_manual
# Only the system's own DLLs: nothing else need be installed beside them.
system_dlls() {
  local exe dll status=0
  for exe in "$@"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p'); do
      case "${dll,,}" in
        kernel32.dll | msvcrt.dll | shell32.dll | advapi32.dll | user32.dll | ntdll.dll) ;;
        # Windows' own sockets, which strewgen --serve listens with.
        ws2_32.dll | mswsock.dll) ;;
        *) echo "$(basename "$exe") needs $dll"; status=1 ;;
      esac
    done
  done
  return $status
}
check "the executables need no DLL beyond the system's" system_dlls \
  "$folder/strewgen.exe" "$folder/strewgen-preview.exe"

source tools/start-wine.sh
check "strewgen.exe --version" same \
  "$(wine "$folder/strewgen.exe" --version | tr -d '\r')" "strewgen $version"
check "strewgen-preview.exe --version" same \
  "$(wine "$folder/strewgen-preview.exe" --version | tr -d '\r')" \
  "strewgen-preview $version"
mkdir "$scratch/zip-run"
cp "$folder/examples/strewgen.txt" "$folder/examples/strewgen.toml" \
  "$folder/examples/town.wsc" "$folder/examples/palette.txt" "$scratch/zip-run/" || true
cp -r "$folder/examples/masks" "$scratch/zip-run/" || true
run_tools "$folder/strewgen.exe" "$folder/strewgen-preview.exe" "$scratch/zip-run" \
  "timeout 300 wine"
check "the packaged tools write what the build's do, under Wine" \
  same_outputs "$scratch/zip-run"

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
