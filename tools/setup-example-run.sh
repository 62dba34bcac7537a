#!/usr/bin/env bash
# Sets up a folder for the painting loop with the example files: the
# classic and the layered rules, the palette, the hamlet's script and the
# mask. A file is copied only where it is missing or still holds what this
# script last put there: a file the user changed is left alone, and said
# so. What it put there is kept in the folder's .example-copies.
#   bash tools/setup-example-run.sh example/run
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)/examples"
run_dir=$1
mkdir -p "$run_dir/masks"
record="$run_dir/.example-copies"
touch "$record"
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
for name in strewgen.txt palette.txt strewgen.toml town.wsc masks/forest.png; do
  target="$run_dir/$name"
  wanted=$(cksum <"$source_dir/$name")
  if [ -e "$target" ]; then
    now=$(cksum <"$target")
    copied=$(awk -v n="$name" -F '\t' '$1 == n { print $2 }' "$record")
    if [ "$now" != "$wanted" ] && [ "$now" != "$copied" ]; then
      echo "kept $target: it differs from the example's copy (yours, it seems)"
      awk -v n="$name" -F '\t' '$1 == n' "$record" >>"$fresh"
      continue
    fi
  fi
  cp "$source_dir/$name" "$target.part"
  mv "$target.part" "$target"
  printf '%s\t%s\n' "$name" "$wanted" >>"$fresh"
done
mv "$fresh" "$record"
trap - EXIT
