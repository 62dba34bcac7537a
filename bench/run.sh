#!/usr/bin/env bash
# Measures strewgen on the example world against the I/O floor, in one go:
#
#   bash bench/run.sh
#
# For a whole-world run and a small-area run it prints cells, records and
# output bytes per second, the peak resident memory, and the ratio of the
# run's wall time to the floor: reading the same map file and writing a file
# of the same size as the "items.wsc" produced. Each time is the best of
# several runs, as this machine is noisy. Then it times the layered rules'
# features against their plain forms (masks, dense fills, painted spacing
# and fades), the preview of the whole world beside the run, its world page
# beside its picture, the live loop of strewgen --serve, and runs the
# micro-benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/install-deps.sh
command -v /usr/bin/time >/dev/null 2>&1 || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSTREWGEN_BUILD_TESTS=OFF \
  -DSTREWGEN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null

map="$root/example/world.map"
# The map is made again when its generator has changed since.
stamp=$(cksum <tools/make_example_map.cc)
if [ ! -f "$map" ] || [ "$(cat "$map.stamp" 2>/dev/null)" != "$stamp" ]; then
  mkdir -p "$root/example"
  build-bench/make_example_map "$map.part"
  mv "$map.part" "$map"
  echo "$stamp" >"$map.stamp"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/strewgen.txt "$work/strewgen.txt"
strewgen="$root/build-bench/strewgen"
rounds=5

now() { date +%s%N; }
# Best wall time in nanoseconds of running "$@" $rounds times.
best_of() {
  local best="" start end
  for _ in $(seq "$rounds"); do
    start=$(now); "$@" >/dev/null; end=$(now)
    if [ -z "$best" ] || ((end - start < best)); then best=$((end - start)); fi
  done
  echo "$best"
}
floor() {
  cat "$map" >/dev/null
  cat "$work/items.wsc" >"$work/copy"
  rm -f "$work/copy"
}
run() { (cd "$work" && "$strewgen" "$map" "$@"); }

measure() {
  local name=$1; shift
  local x0=$1 y0=$2 x1=$3 y1=$4
  cat "$map" >/dev/null  # both sides start with the map in the page cache
  local run_ns floor_ns rss cells records bytes
  run_ns=$(best_of run "$@")
  floor_ns=$(best_of floor)
  rss=$(cd "$work" && /usr/bin/time -f %M "$strewgen" "$map" "$@" 2>&1 >/dev/null)
  cells=$(( (x1 - x0 + 1) * (y1 - y0 + 1) ))
  records=$(grep -c '^SECTION WORLDITEM' "$work/items.wsc" || true)
  bytes=$(stat -c %s "$work/items.wsc")
  awk -v name="$name" -v area="$x0 $y0 $x1 $y1" -v cells="$cells" \
      -v records="$records" -v bytes="$bytes" -v run="$run_ns" \
      -v floor="$floor_ns" -v rss="$rss" 'BEGIN {
    s = run / 1e9; f = floor / 1e9
    printf "%s (area %s): %d cells, %d records, %.1f MB\n", name, area, cells, records, bytes / 1e6
    printf "  strewgen   %.3f s: %.1f M cells/s, %.2f M records/s, %.1f MB/s output, peak RSS %.1f MiB\n", s, cells / s / 1e6, records / s / 1e6, bytes / s / 1e6, rss / 1024
    printf "  I/O floor  %.3f s (read the map, write a file of the same size)\n", f
    printf "  ratio      %.2f\n", s / f
  }'
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
measure "whole world" 0 0 6143 4095
measure "small area" 3328 1280 3583 1535

# The cost of a cell follows the rules that match its tile, not the 100
# slots: the whole world with no rules, with 100 rules for tiles the world
# does not have, and with 100 rules of chance 0 spread over its six tiles.
rules_cost() {
  local name=$1 ns
  ns=$(best_of run 0 0 6143 4095)
  awk -v name="$name" -v ns="$ns" 'BEGIN { printf "  %-40s %.3f s\n", name, ns / 1e9 }'
}
echo "whole world by rule file:"
: >"$work/strewgen.txt"
rules_cost "no rules"
for i in $(seq 0 99); do echo "$((3000 + i)), 50, 7, 1"; done >"$work/strewgen.txt"
rules_cost "100 rules, none matching"
tiles=(2 22 3 196 220 282)
for i in $(seq 0 99); do echo "${tiles[i % 6]}, 0, 7, 1"; done >"$work/strewgen.txt"
rules_cost "100 rules of chance 0 on the six tiles"
cp examples/strewgen.txt "$work/strewgen.txt"
rules_cost "the example rules (6 rules)"

# strewgen --check with 100 rules and the whole world counts every cell's
# tile; it should take about as long as reading the map once.
for i in $(seq 0 99); do
  echo "${tiles[i % 6]}, $((i + 1)), $((3000 + i)), $((i % 5 + 1)), 3277, 2"
done >"$work/check.txt"
check() { (cd "$work" && "$strewgen" --check -r check.txt "$map" 0 0 6143 4095); }
read_map() { cat "$map"; }
check_ns=$(best_of check)
read_ns=$(best_of read_map)
awk -v check="$check_ns" -v read="$read_ns" 'BEGIN {
  printf "check of 100 rules against the whole world:\n"
  printf "  strewgen --check                         %.3f s\n", check / 1e9
  printf "  reading the map once (cat)               %.3f s\n", read / 1e9
  printf "  ratio                                    %.2f\n", check / read
}'
# Layered (TOML) rules over the whole world, in one go with the classic run
# they were converted from: the classic example rules, their conversion by
# --convert-rules, which places the same amounts, and the example layered
# rules with their filters, spacing, clumps and avoid (of the hamlet in
# town.wsc too). Then the layered run's peak memory on a map twice as high,
# which a band of rows keeps where it is.
cp examples/strewgen.txt "$work/strewgen.txt"
(cd "$work" && "$strewgen" --convert-rules >converted.toml)
cp examples/strewgen.toml "$work/example.toml"
cp examples/town.wsc "$work/town.wsc"
mkdir -p "$work/masks"
cp examples/masks/forest.png "$work/masks/"
classic_run() { run 0 0 6143 4095; }
converted_run() { (cd "$work" && "$strewgen" -r converted.toml "$map" 0 0 6143 4095); }
example_run() { (cd "$work" && "$strewgen" -r example.toml "$map" 0 0 6143 4095); }
peak_rss() { (cd "$work" && /usr/bin/time -f %M "$strewgen" "$@" 2>&1 >/dev/null | tail -n 1); }
classic_ns=$(best_of classic_run)
converted_ns=$(best_of converted_run)
converted_bytes=$(stat -c %s "$work/items.wsc")
example_ns=$(best_of example_run)
example_bytes=$(stat -c %s "$work/items.wsc")
tall="$root/example/world-6144x8192.map"
if [ ! -f "$tall" ] || [ "$(cat "$tall.stamp" 2>/dev/null)" != "$stamp" ]; then
  build-bench/make_example_map --map-size 6144x8192 "$tall.part"
  mv "$tall.part" "$tall"
  echo "$stamp" >"$tall.stamp"
fi
rss_4096=$(peak_rss -r example.toml "$map" 0 0 6143 4095)
rss_classic=$(peak_rss "$map" 0 0 6143 4095)
rss_8192=$(peak_rss -r example.toml --map-size 6144x8192 "$tall" 0 0 6143 8191)
awk -v classic="$classic_ns" -v converted="$converted_ns" -v example="$example_ns" \
    -v cbytes="$converted_bytes" -v ebytes="$example_bytes" -v rss1="$rss_4096" \
    -v rss2="$rss_8192" -v rss0="$rss_classic" 'BEGIN {
  printf "layered rules over the whole world:\n"
  printf "  classic example rules                    %.3f s, peak RSS %.1f MiB\n", classic / 1e9, rss0 / 1024
  printf "  the same converted to TOML               %.3f s (%.1f MB), ratio %.2f\n", converted / 1e9, cbytes / 1e6, converted / classic
  printf "  examples/strewgen.toml (natural)         %.3f s (%.1f MB), ratio %.2f\n", example / 1e9, ebytes / 1e6, example / classic
  printf "  its peak RSS: 6144 x 4096 map %.1f MiB, 6144 x 8192 map %.1f MiB\n", rss1 / 1024, rss2 / 1024
}'
# The example layered rules with their mask against the same rules without
# it, over the whole world: pairwise, each round running both in turn, so
# that the machine's drift touches both alike.
sed '/^mask = /d' examples/strewgen.toml >"$work/unmasked.toml"
unmasked_run() { (cd "$work" && "$strewgen" -r unmasked.toml "$map" 0 0 6143 4095); }
# Prints TITLE, the time ratio of the function B to the function A over 9
# pairs of best-of-$rounds, each pair running both in turn, and the peak
# memory of each, given in KiB: masked_pairs TITLE A B RSS_A RSS_B.
masked_pairs() {
  local ratios=() a b
  for _ in $(seq 9); do
    a=$(best_of "$2"); b=$(best_of "$3")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk -v t="$1" -v a="$4" -v b="$5" '
    { r[NR] = $1 } END {
    printf "%s (9 pairs of best-of-%d):\n", t, '"$rounds"'
    printf "  time ratio                               min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
    printf "  peak RSS                                 %.1f MiB without, %.1f MiB with\n", a / 1024, b / 1024
  }'
}
rss_unmasked=$(peak_rss -r unmasked.toml "$map" 0 0 6143 4095)
rss_masked=$(peak_rss -r example.toml "$map" 0 0 6143 4095)
masked_pairs "masks: examples/strewgen.toml over the whole world with its mask against without" \
  unmasked_run example_run "$rss_unmasked" "$rss_masked"

# A mask laid over a region: the forest's mask replaced by one over the
# 600 x 520 cells of the manual's pictures, of their size (their plain
# terrain stands in for a painting), over the whole world against no mask.
# Then a mask of the whole map's size (its plain terrain, 6144 x 4096) on
# that small area against no mask: the picture is decoded a row at a time,
# only the area's part of it kept.
"$root/build-bench/strewgen-preview" --plain -a 3300,1200,3899,1719 -o "$work/masks/region.png" \
  "$map" >/dev/null
"$root/build-bench/strewgen-preview" --plain -o "$work/masks/full.png" "$map" >/dev/null
sed 's|^mask = "masks/forest.png".*|mask = { file = "masks/region.png", area = [3300, 1200, 3899, 1719] }|' \
  examples/strewgen.toml >"$work/region.toml"
sed 's|^mask = "masks/forest.png".*|mask = "masks/full.png"|' examples/strewgen.toml >"$work/full.toml"
region_run() { (cd "$work" && "$strewgen" -r region.toml "$map" 0 0 6143 4095); }
small_unmasked_run() { (cd "$work" && "$strewgen" -r unmasked.toml "$map" 3300 1200 3899 1719); }
small_full_run() { (cd "$work" && "$strewgen" -r full.toml "$map" 3300 1200 3899 1719); }
masked_pairs "a mask over a region (600 x 520 cells), whole world, against no mask" \
  unmasked_run region_run "$rss_unmasked" "$(peak_rss -r region.toml "$map" 0 0 6143 4095)"
masked_pairs "a whole-map mask (6144 x 4096 pixels) on a 600 x 520 area, against no mask" \
  small_unmasked_run small_full_run "$(peak_rss -r unmasked.toml "$map" 3300 1200 3899 1719)" \
  "$(peak_rss -r full.toml "$map" 3300 1200 3899 1719)"
# A huge mask, 32768 x 32768 pixels of white (1 MB compressed, 1 GiB of
# pixels), on the same small area: the time to inflate it all, and the
# peak memory, which follows the area, not the picture.
python3 - "$work/masks/huge.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = zlib.compressobj(9)
row = b"\0" + b"\xff" * 32768
data = b"".join(rows.compress(row) for _ in range(32768)) + rows.flush()
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32768, 32768, 8, 0, 0, 0, 0))
              + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
sed 's|^mask = "masks/forest.png".*|mask = "masks/huge.png"|' examples/strewgen.toml >"$work/huge.toml"
small_huge_run() { (cd "$work" && "$strewgen" -r huge.toml "$map" 3300 1200 3899 1719 2>/dev/null); }
masked_pairs "a 32768 x 32768 mask on a 600 x 520 area, against no mask" \
  small_unmasked_run small_huge_run "$(peak_rss -r unmasked.toml "$map" 3300 1200 3899 1719)" \
  "$(peak_rss -r huge.toml "$map" 3300 1200 3899 1719)"

# Dense spacing fills: every matching cell a candidate (chance 100) and
# the maximal set kept apart by a spacing. Pair by pair against a plain
# layer that places about as many records, time per record; then four
# dense layers over the whole world and over a wide, short map of fewer
# cells (65536 x 512), with their time per record and peak memory.
cat >"$work/plain.toml" <<'TOML'
[[layer]]
name = "plain"
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 7.6
  items = [[3277, 1], [3305, 1]]
TOML
cat >"$work/dense1.toml" <<'TOML'
[[layer]]
name = "trees"
spacing = 3
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[3277, 1], [3305, 1]]
TOML
cat >"$work/dense4.toml" <<'TOML'
[[layer]]
name = "trees"
spacing = 2
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[3305, 1], [3220, 1]]

[[layer]]
name = "rocks"
spacing = 3
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[4963, 1]]

[[layer]]
name = "reeds"
spacing = 1.5
clumps = { size = 32, cover = 0.5 }
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[3219, 1]]

[[layer]]
name = "bushes"
spacing = 5
avoid = { trees = 1 }
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[3203, 1]]
TOML
wide="$root/example/world-65536x512.map"
if [ ! -f "$wide" ] || [ "$(cat "$wide.stamp" 2>/dev/null)" != "$stamp" ]; then
  build-bench/make_example_map --map-size 65536x512 "$wide.part"
  mv "$wide.part" "$wide"
  echo "$stamp" >"$wide.stamp"
fi
records_of() { grep -c '^SECTION WORLDITEM' "$work/items.wsc" || true; }
layered() { (cd "$work" && "$strewgen" -r "$1" "$map" 0 0 6143 4095); }
plain_run() { layered plain.toml; }
dense1_run() { layered dense1.toml; }
plain_run >/dev/null; plain_records=$(records_of)
dense1_run >/dev/null; dense1_records=$(records_of)
ratios=()
for _ in $(seq 9); do
  a=$(best_of plain_run); b=$(best_of dense1_run)
  ratios+=("$(awk -v a="$a" -v b="$b" -v ra="$plain_records" -v rb="$dense1_records" \
    'BEGIN { printf "%.3f", (b / rb) / (a / ra) }')")
done
rss_plain=$(peak_rss -r plain.toml "$map" 0 0 6143 4095)
rss_dense1=$(peak_rss -r dense1.toml "$map" 0 0 6143 4095)
printf '%s\n' "${ratios[@]}" | sort -n | awk -v ra="$plain_records" -v rb="$dense1_records" \
    -v ma="$rss_plain" -v mb="$rss_dense1" '
  { r[NR] = $1 } END {
  printf "dense fills, whole world: chance 100 with spacing 3 (%d records) against chance 7.6 (%d), 9 pairs of best-of-'"$rounds"':\n", rb, ra
  printf "  time per record ratio                    min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
  printf "  peak RSS                                 %.1f MiB plain, %.1f MiB dense\n", ma / 1024, mb / 1024
}'
dense4_world() { layered dense4.toml; }
dense4_wide() { (cd "$work" && "$strewgen" -r dense4.toml --map-size 65536x512 "$wide" 0 0 65535 511); }
world_ns=$(best_of dense4_world); world_records=$(records_of)
world_rss=$(peak_rss -r dense4.toml "$map" 0 0 6143 4095)
wide_ns=$(best_of dense4_wide); wide_records=$(records_of)
wide_rss=$(peak_rss -r dense4.toml --map-size 65536x512 "$wide" 0 0 65535 511)
awk -v wn="$world_ns" -v wr="$world_records" -v wm="$world_rss" \
    -v dn="$wide_ns" -v dr="$wide_records" -v dm="$wide_rss" 'BEGIN {
  printf "  four dense layers, 6144 x 4096 world     %.3f s, %d records, %.0f ns a record, peak RSS %.1f MiB\n", wn / 1e9, wr, wn / wr, wm / 1024
  printf "  four dense layers, 65536 x 512 map       %.3f s, %d records, %.0f ns a record, peak RSS %.1f MiB\n", dn / 1e9, dr, dn / dr, dm / 1024
  printf "  time per record, wide against world      %.2f\n", (dn / dr) / (wn / wr)
}'
# How busy a whole-world run keeps the machine's cores: the CPU time of
# all its threads (the scan, the reading thread and the writer) over the
# wall time times the cores, the median of 7 runs.
busy_of() {
  local shares=()
  for _ in $(seq 7); do
    shares+=("$(cd "$work" && /usr/bin/time -f "%e %U %S" "$strewgen" "$@" 2>&1 >/dev/null |
                tail -n 1 | awk -v cores="$(nproc)" '{ printf "%.3f", ($2 + $3) / ($1 * cores) }')")
  done
  printf '%s\n' "${shares[@]}" | sort -n | awk '{ s[NR] = $1 } END { printf "%.2f", s[4] }'
}
echo "cores kept busy by a whole-world run (CPU time over wall time times $(nproc) cores, median of 7):"
printf "  examples/strewgen.toml                   %s\n" "$(busy_of -r example.toml "$map" 0 0 6143 4095)"
printf "  a dense fill (chance 100, spacing 3)     %s\n" "$(busy_of -r dense1.toml "$map" 0 0 6143 4095)"
printf "  four dense layers                        %s\n" "$(busy_of -r dense4.toml "$map" 0 0 6143 4095)"
# The example layered rules against the classic ones, pair by pair.
ratios=()
for _ in $(seq 9); do
  a=$(best_of classic_run); b=$(best_of example_run)
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END {
  printf "examples/strewgen.toml against the classic example rules, whole world (9 pairs of best-of-'"$rounds"'):\n"
  printf "  time ratio                               min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
}'

# Density that varies: a dense fill whose spacing a picture paints (the
# valley's sketch, 2 cells on white to 8 on black) against the fixed
# spacing 3 of dense1.toml, time per record; then layers with a fade
# against the same layers without it, wall time: a dense spaced fill that
# thins away from the water, an unspaced layer that thins away from a dense
# spaced layer's items, and the example rules (all three kinds of fade)
# with their fades against without, whose peak memory follows.
sed 's|^spacing = 3|spacing = { file = "masks/forest.png", white = 2, black = 8 }|' \
  "$work/dense1.toml" >"$work/painted.toml"
painted_run() { layered painted.toml; }
painted_run >/dev/null; painted_records=$(records_of)
ratios=()
for _ in $(seq 9); do
  a=$(best_of dense1_run); b=$(best_of painted_run)
  ratios+=("$(awk -v a="$a" -v b="$b" -v ra="$dense1_records" -v rb="$painted_records" \
    'BEGIN { printf "%.3f", (b / rb) / (a / ra) }')")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk -v ra="$dense1_records" -v rb="$painted_records" '
  { r[NR] = $1 } END {
  printf "painted spacing, whole world: 2 to 8 cells from a picture (%d records) against spacing 3 (%d), 9 pairs of best-of-'"$rounds"':\n", rb, ra
  printf "  time per record ratio                    min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
}'
water='[2, "168-170", "1000-1023"]'
sed "s|^spacing = 3|spacing = 3\nfade = { tiles = $water, curve = [[0, 1], [3, 1], [15, 0.1]] }|" \
  "$work/dense1.toml" >"$work/dense1_fade.toml"
cat >"$work/under.toml" <<'TOML'
[[layer]]
name = "trees"
spacing = 4
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 100
  items = [[3277, 1], [3305, 1]]

[[layer]]
name = "under"
  [[layer.rule]]
  tiles = ["0-65535"]
  chance = 20
  items = [[3220, 1]]
TOML
sed 's|^name = "under"|name = "under"\nfade = { layer = "trees", curve = [[1, 1], [8, 0.5]] }|' \
  "$work/under.toml" >"$work/under_fade.toml"
sed '/^ *fade = /d' examples/strewgen.toml >"$work/unfaded.toml"
dense1_fade_run() { layered dense1_fade.toml; }
under_run() { layered under.toml; }
under_fade_run() { layered under_fade.toml; }
unfaded_run() { layered unfaded.toml; }
masked_pairs "fades: a dense fill (spacing 3) that thins from the water, against without" \
  dense1_run dense1_fade_run "$rss_dense1" "$(peak_rss -r dense1_fade.toml "$map" 0 0 6143 4095)"
masked_pairs "fades: a layer of chance 20 that thins from a dense layer's items, against without" \
  under_run under_fade_run "$(peak_rss -r under.toml "$map" 0 0 6143 4095)" \
  "$(peak_rss -r under_fade.toml "$map" 0 0 6143 4095)"
masked_pairs "fades: examples/strewgen.toml over the whole world with its fades against without" \
  unfaded_run example_run "$(peak_rss -r unfaded.toml "$map" 0 0 6143 4095)" \
  "$(peak_rss -r example.toml "$map" 0 0 6143 4095)"

# strewgen-preview of the whole world's script, beside the run that wrote
# it: the same records, read and drawn as a picture of 3312 x 2048 pixels.
cp examples/strewgen.txt "$work/strewgen.txt"
run 0 0 6143 4095 >/dev/null
preview() { (cd "$work" && "$root/build-bench/strewgen-preview" "$map" -o "$work/world.png"); }
world_run() { run 0 0 6143 4095; }
run_ns=$(best_of world_run)
preview_ns=$(best_of preview)
preview_rss=$(cd "$work" && /usr/bin/time -f %M "$root/build-bench/strewgen-preview" "$map" \
  -o "$work/world.png" 2>&1 >/dev/null)
awk -v run="$run_ns" -v preview="$preview_ns" -v rss="$preview_rss" \
    -v script="$(stat -c %s "$work/items.wsc")" -v png="$(stat -c %s "$work/world.png")" 'BEGIN {
  printf "preview of the whole world (a %.1f MB script, a %.1f MB picture):\n", script / 1e6, png / 1e6
  printf "  strewgen (the run that wrote it)         %.3f s\n", run / 1e9
  printf "  strewgen-preview                         %.3f s, peak RSS %.1f MiB\n", preview / 1e9, rss / 1024
  printf "  ratio                                    %.2f\n", preview / run
}'

# The world page (--html) beside the picture of the same map and script, on
# both cores as the picture's writer uses them, 9 pairs of best-of-$rounds:
# the time ratio, the peak memory, and the folder's size against its bound,
# a third of the map file's size and 16 bytes a record.
page_case() {
  local name=$1; shift
  local mapfile=$1; shift
  picture() { (cd "$work" && "$root/build-bench/strewgen-preview" "$@" "$mapfile" -o "$work/p.png"); }
  page() { (cd "$work" && "$root/build-bench/strewgen-preview" "$@" "$mapfile" --html "$work/page"); }
  local ratios=() a b
  for _ in $(seq 9); do
    a=$(best_of picture "$@"); b=$(best_of page "$@")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
  done
  local rss_picture rss_page
  rss_picture=$(cd "$work" && /usr/bin/time -f %M "$root/build-bench/strewgen-preview" "$@" \
    "$mapfile" -o "$work/p.png" 2>&1 >/dev/null)
  rss_page=$(cd "$work" && /usr/bin/time -f %M "$root/build-bench/strewgen-preview" "$@" \
    "$mapfile" --html "$work/page" 2>&1 >/dev/null)
  printf '%s\n' "${ratios[@]}" | sort -n | awk -v name="$name" -v records="$(records_of)" \
      -v map_bytes="$(stat -c %s "$mapfile")" -v page_bytes="$(du -sb "$work/page" | cut -f1)" \
      -v cells_bytes="$(du -sb "$work/page/data/0" | cut -f1)" \
      -v mp="$rss_picture" -v mg="$rss_page" '{ r[NR] = $1 } END {
    bound = map_bytes / 3 + 16 * records
    printf "world page, %s (%d records):\n", name, records
    printf "  time against the picture                 min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
    printf "  peak RSS                                 %.1f MiB picture, %.1f MiB page\n", mp / 1024, mg / 1024
    printf "  folder                                   %.1f MB (level 0 %.1f MB), bound %.1f MB (%.2f of it)\n", page_bytes / 1e6, cells_bytes / 1e6, bound / 1e6, page_bytes / bound
  }'
}
page_case "whole example world, its whole-world script" "$map"
(cd "$work" && "$strewgen" -r dense4.toml --map-size 65536x512 "$wide" 0 0 65535 511 >/dev/null)
page_case "65536 x 512 map, four dense layers" "$wide" --map-size 65536x512

# The live loop (strewgen --serve): from a save of the rule file to the
# open page showing the new run, in headless Chromium, over the README's
# 600 x 520 cells and over the whole world, against the same loop by hand
# (a run, the page written, the page loaded afresh from the disk).
serve_dir="$work/serve"
mkdir -p "$serve_dir/masks"
cp examples/strewgen.toml examples/town.wsc "$serve_dir/"
cp examples/masks/forest.png "$serve_dir/masks/"
ln -s "$map" "$serve_dir/world.map"
echo "the live loop over the README's 600 x 520 cells:"
/usr/bin/python3 bench/serve_latency.py build-bench/strewgen "$serve_dir" 3300,1200,3899,1719 9
echo "the live loop over the whole world:"
/usr/bin/python3 bench/serve_latency.py build-bench/strewgen "$serve_dir" 0,0,6143,4095 7

# Against another build: with STREWGEN_BASELINE naming its strewgen, the
# whole-world runs of the classic example rules, of a plain layer and of
# the example layered rules, each writing over the output of its earlier
# round as a user's runs do, 9 pairs of best-of-$rounds each.
if [ -n "${STREWGEN_BASELINE:-}" ]; then
  baseline_pairs() {
    local name=$1; shift
    this() { (cd "$work" && "$strewgen" "$@" -o this.wsc "$map" 0 0 6143 4095); }
    that() { (cd "$work" && "$STREWGEN_BASELINE" "$@" -o that.wsc "$map" 0 0 6143 4095); }
    local ratios=() a b
    for _ in $(seq 9); do
      a=$(best_of that "$@"); b=$(best_of this "$@")
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
    done
    cmp -s "$work/this.wsc" "$work/that.wsc" || echo "  $name: the two builds' outputs differ"
    printf '%s\n' "${ratios[@]}" | sort -n | awk -v name="$name" '{ r[NR] = $1 } END {
      printf "%s, this build against %s (9 pairs of best-of-'"$rounds"'):\n", name, "'"$STREWGEN_BASELINE"'"
      printf "  time ratio                               min %.3f, median %.3f, max %.3f\n", r[1], r[5], r[9]
    }'
  }
  baseline_pairs "classic example rules, whole world"
  baseline_pairs "a plain layer, whole world" -r plain.toml
  baseline_pairs "examples/strewgen.toml, whole world" -r example.toml
fi
echo
build-bench/bench/strewgen_bench --benchmark_min_time=0.2
