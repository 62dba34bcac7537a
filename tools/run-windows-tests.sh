#!/usr/bin/env bash
# Builds strewgen for 64-bit Windows with MinGW-w64 and tests it under Wine:
# the unit tests, then the Windows and the Linux executables side by side on
# the same inputs, comparing standard output, standard error, exit status
# and every file left in the working folder byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/install-deps.sh --windows

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -x build/strewgen ] || [ ! -x build/make_example_map ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSTREWGEN_WERROR=ON
  cmake --build build -j "$jobs"
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSTREWGEN_WERROR=ON
cmake --build build-windows -j "$jobs"

scratch=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
source tools/start-wine.sh

echo "unit tests under Wine"
timeout 900 wine build-windows/tests/strewgen_tests.exe

echo "the Windows and the Linux executables on the same inputs"
linux="$root/build/strewgen"
windows="$root/build-windows/strewgen.exe"
map="$scratch/world.map"
build/make_example_map "$map"
small_map="$scratch/small.map"
build/make_example_map --map-size 200x104 "$small_map"
passed=0
failed=0

# compare NAME SETUP ARGS...: runs both executables in fresh folders laid out
# by the shell function SETUP, with the same arguments.
compare() {
  compare_programs "$linux" "$windows" "$@"
}

# compare_programs LINUX WINDOWS NAME SETUP ARGS...: the same for any pair.
compare_programs() {
  local linux=$1 windows=$2; shift 2
  local name=$1 setup=$2; shift 2
  local side status
  for side in linux windows; do
    rm -rf "$scratch/$side"; mkdir "$scratch/$side"
    (cd "$scratch/$side" && "$setup")
    set +e
    if [ "$side" = linux ]; then
      (cd "$scratch/$side" && "$linux" "$@" >stdout 2>stderr)
    else
      (cd "$scratch/$side" && timeout 300 wine "$windows" "$@" >stdout 2>stderr)
    fi
    status=$?
    set -e
    echo "$status" >"$scratch/$side/status"
  done
  # The same files, folders and bytes on both sides: stdout, stderr,
  # status and whatever the run wrote or left alone.
  local differ
  differ=$(diff -rq --no-dereference "$scratch/linux" "$scratch/windows" 2>&1 || true)
  if [ -n "$differ" ]; then
    echo "FAILED $name: $differ"
    for file in stdout stderr status; do
      echo "  linux $file:"; sed 's/^/    /' "$scratch/linux/$file"
      echo "  windows $file:"; sed 's/^/    /' "$scratch/windows/$file"
    done
    failed=$((failed + 1))
  else
    echo "ok $name"
    passed=$((passed + 1))
  fi
}

example_rules() { cp "$root/examples/strewgen.txt" strewgen.txt; }
no_rules() { :; }
rules_folder() { mkdir strewgen.txt; }
odd_rules() { printf '\xef\xbb\xbf196, 50, 0CCD, 1\r\n3,20,700,1\r22,100,0x10,1\n// c\n' >strewgen.txt; }
short_map() { example_rules; head -c 1000 "$map" >short.map; }
output_folder() { example_rules; mkdir items.wsc; }
map_as_output() { example_rules; cp "$map" items.wsc; }
earlier_output() { example_rules; echo "an earlier run" >items.wsc; }
rules_elsewhere() { mkdir rules out; cp "$root/examples/strewgen.txt" rules/forest.txt; }
small_world() { example_rules; cp "$small_map" small.map; }
short_small_world() { example_rules; head -c 9999 "$small_map" >small.map; }

compare "usage" example_rules
compare "four arguments" example_rules "$map" 1 2 3
compare "no rule file" no_rules "$map" 0 0 10 10
compare "rule file is a folder" rules_folder "$map" 0 0 10 10
compare "example area" example_rules "$map" 3328 1280 3583 1535
compare "whole world" example_rules "$map" 0 0 6143 4095
compare "odd rule file" odd_rules "$map" 1000 1000 1400 1300
compare "clamped bounds" example_rules "$map" -5 0x7fffffff 99999 4294967295
compare "argument forms" example_rules "$map" "" 010 0x200 " 300" extra
compare "empty area" earlier_output "$map" 20 0 10 10
compare "missing map" earlier_output missing.map 0 0 10 10
compare "short map" short_map short.map 0 0 10 10
compare "items.wsc is a folder" output_folder "$map" 0 0 10 10
compare "map is items.wsc" map_as_output items.wsc 0 0 10 10
compare "map is ./items.wsc" map_as_output ./items.wsc 0 0 10 10
compare "--rules, --output in folders" rules_elsewhere \
  --rules rules/forest.txt --output=out/forest.wsc "$map" 3328 1280 3583 1535
compare "map of another size" small_world --map-size 200x104 small.map -5 -5 99999 99999
compare "short map of another size" short_small_world --map-size=200x104 small.map 0 0 9 9
compare "--seed, --first-serial" example_rules --seed 0x12345678 --first-serial=1000 \
  "$map" 1000 1000 1400 1300
compare "serials run out" example_rules --first-serial 2147483000 "$map" 0 0 300 300
compare "output is the rule file" earlier_output -o ./strewgen.txt "$map" 0 0 10 10
compare "output is the map" map_as_output -r strewgen.txt -o items.wsc items.wsc 0 0 10 10
compare "unknown option" earlier_output --bogus "$map" 0 0 10 10
compare "malformed value" earlier_output --map-size 100x48 "$map" 0 0 10 10
compare "missing value" earlier_output --seed
compare "help" no_rules --help
compare "version" no_rules --version
compare "options but four positional" example_rules --seed 5 "$map" 1 2 3
trap_rules() { printf '0100, 5, 7, 1\r\n32 77, 150, 7x, 1, 8, 0\n5, 50, 7, 30000, 9, 10000\n, 5\n' >strewgen.txt; }
compare "check of the rules alone" trap_rules --check
compare "check with a map" example_rules --check "$map" 0 0 6143 4095
compare "check with a map of another size" small_world --check --map-size 200x104 \
  small.map -5 -5 99999 99999
compare "check with three positional arguments" example_rules --check "$map" 1 2
compare "check of a missing rule file" no_rules --check -r none.txt

# Layered (TOML) rule files: runs, the dry run of --check, faults, and the
# conversion of classic rules.
layered_rules() {
  cp "$root/examples/strewgen.toml" forest.toml; cp "$root/examples/town.wsc" .
  mkdir -p masks; cp "$root/examples/masks/forest.png" masks/
}
# The rule file in a folder of its own: its existing script is read from there.
layered_rules_in_folder() { mkdir rules; (cd rules && layered_rules); }
layered_rules_without_town() { cp "$root/examples/strewgen.toml" forest.toml; }
bad_layered_rules() {
  earlier_output
  printf '[[layer]]\r\nname = "a"\r\n[[layer.rule]]\r\ntiles = ["9-3"]\r\n' >bad.toml
}
compare "layered rules over the whole world" layered_rules -r forest.toml "$map" 0 0 6143 4095
compare "layered rules, --seed and --first-serial" layered_rules --seed 99 \
  --first-serial 12345 -r forest.toml -o area.wsc "$map" 3000 1100 3700 1650
compare "layered rules on a map of another size" layered_rules --map-size 200x104 \
  -r forest.toml "$small_map" -5 -5 99999 99999
compare "check of layered rules with a map" layered_rules --check -r forest.toml \
  "$map" 3328 1280 3583 1535
compare "a fault in a layered rule file" bad_layered_rules -r bad.toml "$map" 0 0 10 10
compare "layered rules in a folder, with its existing script" layered_rules_in_folder \
  -r rules/forest.toml "$map" 3300 1300 3700 1600
compare "layered rules without their existing script" layered_rules_without_town \
  -r forest.toml "$map" 0 0 10 10
# Masks of each kind of picture: a 16-bit grey sketch, RGBA of another shape
# (a warning of --check), a palette inverted, and one cut short.
# png WIDTH HEIGHT COLOUR_TYPE BIT_DEPTH EXPRESSION: a PNG whose pixel bytes
# at (x, y) are what the Perl expression makes of $x and $y.
png() {
  perl -MCompress::Zlib -e '
    my ($w, $h, $type, $depth, $expr) = @ARGV;
    my $raw = "";
    for my $y (0 .. $h - 1) { $raw .= "\0"; for my $x (0 .. $w - 1) { $raw .= eval $expr; } }
    sub chunk { my ($t, $d) = @_; pack("N", length $d) . $t . $d . pack("N", crc32($t . $d)) }
    my $plte = $type == 3 ? chunk("PLTE", join "", map { pack "C3", $_, 255 - $_, $_ / 2 } 0 .. 255) : "";
    print "\x89PNG\r\n\x1a\n", chunk("IHDR", pack("NNC5", $w, $h, $depth, $type, 0, 0, 0)),
      $plte, chunk("IDAT", compress($raw)), chunk("IEND", "");
  ' "$@"
}
masked_rules() {
  mkdir masks
  png 96 64 0 16 'pack "n", ($x * 700 + $y * 300) % 65536' >masks/sketch.png
  png 100 70 6 8 'pack "C4", $x * 2, $y * 3, 200, ($x + $y) % 256' >masks/rgba.png
  png 768 512 3 8 'pack "C", ($x ^ $y) % 256' >masks/palette.png
  printf '[[layer]]\r\nname = "trees"\r\nspacing = 2.5\r\nmask = "masks/sketch.png"\r\n'\
'[[layer.rule]]\r\ntiles = ["196-199", "1072-1095"]\r\nchance = 100\r\nitems = [[3277, 1]]\r\n'\
'mask = { file = "masks/rgba.png" }\r\n[[layer]]\r\nname = "bushes"\r\navoid = { trees = 2 }\r\n'\
'mask = { file = "masks/palette.png", invert = true }\r\n[[layer.rule]]\r\ntiles = ["3-6", "196-199"]\r\n'\
'chance = 20\r\nitems = [[3220, 1]]\r\n' >masked.toml
}
cut_mask() { masked_rules; earlier_output; head -c 300 masks/palette.png >masks/p; mv masks/p masks/palette.png; }
compare "layered rules with masks of each kind" masked_rules -r masked.toml "$map" 2800 1000 3800 1800
compare "check of layered rules with masks" masked_rules --check -r masked.toml "$map" 2800 1000 3800 1800
compare "a mask cut short" cut_mask -r masked.toml "$map" 0 0 10 10
compare "convert the example rules" example_rules --convert-rules
compare "convert odd rules" odd_rules --convert-rules

# strewgen-preview: the same summary and the same picture, byte for byte.
linux_preview="$root/build/strewgen-preview"
windows_preview="$root/build-windows/strewgen-preview.exe"
(cd "$scratch" && mkdir scripts && cd scripts && cp "$root/examples/strewgen.txt" . &&
  "$linux" "$map" 3328 1280 3583 1535 >/dev/null && mv items.wsc area.wsc &&
  "$linux" "$map" 0 0 6143 4095 >/dev/null && mv items.wsc world.wsc &&
  "$linux" --map-size 200x104 "$small_map" 0 0 199 103 >/dev/null && mv items.wsc small.wsc &&
  layered_rules && "$linux" -r forest.toml "$map" 2900 1000 3700 1700 >/dev/null &&
  mv items.wsc layered.wsc && "$linux" -r forest.toml "$map" 0 0 6143 4095 >/dev/null &&
  mv items.wsc layered-world.wsc)
area_script() { cp "$scratch/scripts/area.wsc" items.wsc; cp "$root/examples/palette.txt" .; }
world_script() { cp "$scratch/scripts/world.wsc" items.wsc; }
small_script() { cp "$scratch/scripts/small.wsc" items.wsc; cp "$small_map" small.map; }
layered_script() { layered_rules; cp "$scratch/scripts/layered.wsc" items.wsc; }
layered_world_script() { layered_rules; cp "$scratch/scripts/layered-world.wsc" items.wsc; }
bad_palette() { area_script; printf '2 #2050C0 sea\r\n3-2 #00FF00 grass\r\n' >bad.txt; }
compare_programs "$linux_preview" "$windows_preview" "preview of an area" area_script "$map"
compare_programs "$linux_preview" "$windows_preview" "preview with a palette" area_script \
  --palette palette.txt --csv "$map"
compare_programs "$linux_preview" "$windows_preview" "preview of the whole world" \
  world_script -o world.png "$map"
compare_programs "$linux_preview" "$windows_preview" "preview of a map of another size" \
  small_script --map-size=200x104 -a 10,10,150,90 small.map
compare_programs "$linux_preview" "$windows_preview" "preview with a malformed palette" \
  bad_palette -p bad.txt "$map"
compare_programs "$linux_preview" "$windows_preview" "preview by the layers of a rule file" \
  layered_script -r forest.toml --hues "$map"
compare_programs "$linux_preview" "$windows_preview" "preview of one layer's density" \
  layered_world_script -r forest.toml --layer meadow --csv -o meadow.png "$map"
compare_programs "$linux_preview" "$windows_preview" "preview help" no_rules --help
compare_programs "$linux_preview" "$windows_preview" "plain preview, a base for a mask" \
  area_script --plain -p palette.txt -a 3300,1200,3899,1719 -o base.png "$map"

# The world page: the same folder, file for file.
page_before() { layered_world_script; mkdir page; echo >page/strewgen-page.txt; echo old >page/old.txt; }
not_a_page() { area_script; mkdir page; echo mine >page/notes.txt; }
compare_programs "$linux_preview" "$windows_preview" "world page by the layers of a rule file" \
  layered_world_script -r forest.toml --html page "$map"
compare_programs "$linux_preview" "$windows_preview" "world page of an area, replacing one" \
  page_before -r forest.toml -a 2900,1000,3700,1700 --html page/ "$map"
compare_programs "$linux_preview" "$windows_preview" "world page of a map of another size" \
  small_script --map-size=200x104 --html small-page small.map
compare_programs "$linux_preview" "$windows_preview" "world page over someone's folder" \
  not_a_page --html page "$map"

compare_programs "$linux_preview" "$windows_preview" "preview version" no_rules --version

# A console shows names beyond ASCII as they are. Under a terminal Wine gives
# the program a console, which draws what it shows with escape sequences;
# without those, the screen must read as the Linux build's output does.
console_names() {
  local program=$1 windows=$2; shift 2
  rm -rf "$scratch/console"; mkdir -p "$scratch/console/Mapé"
  cp "$root/examples/strewgen.txt" "$scratch/console/"
  local expected screen
  expected=$(cd "$scratch/console" && "$program" "$@" 2>&1 || true)
  screen=$(cd "$scratch/console" &&
    timeout 300 script -qec "wine $windows $*" /dev/null </dev/null 2>&1 |
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' || true)
  if [ "$screen" = "$expected" ]; then
    echo "ok names beyond ASCII on the console: $(basename "$program")"
    passed=$((passed + 1))
  else
    echo "FAILED names beyond ASCII on the console: $(basename "$program")"
    echo "  expected:"; printf '%s\n' "$expected" | sed 's/^/    /'
    echo "  shown:"; printf '%s\n' "$screen" | sed 's/^/    /'
    failed=$((failed + 1))
  fi
}
console_names "$linux" "$windows" Mapé/wörld.map 0 0 10 10
console_names "$linux_preview" "$windows_preview" -s Mapé/ñame.wsc Mapé/wörld.map

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
