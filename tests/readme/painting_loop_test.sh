#!/usr/bin/env bash
# Runs the README's painting loop as the README gives it, in a fresh copy
# of the project's layout (the example world, build/ and example/run/ as
# tools/setup-example-run.sh leaves it), so that its commands stay true.
# The one step no command does, painting, is done as the README says:
# the base saved as masks/painted.png and the printed mask line pasted in
# place of the forest layer's. Then the setup is run again over a changed
# rule file, which it must keep.
#   painting_loop_test.sh SOURCE_DIR BUILD_DIR WORLD_MAP
set -euo pipefail
source_dir=$1
build_dir=$2
world=$3
root=$(mktemp -d)
trap 'rm -rf "$root" "${log:-}"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

mkdir -p "$root/example"
ln -s "$world" "$root/example/world.map"
ln -s "$build_dir" "$root/build"
bash "$source_dir/tools/setup-example-run.sh" "$root/example/run"

# The loop's commands: the indented lines of the README's first block
# under "## The painting loop", comments left out.
mapfile -t commands < <(awk '
  /^## The painting loop/ { inside = 1; next }
  inside && /^    / { block = 1; sub(/^    /, ""); if ($0 !~ /^#/) print; next }
  inside && block && !/^    / { exit }' "$source_dir/README.md")
[ "${#commands[@]}" -ge 4 ] || fail "the README's loop has ${#commands[@]} commands"

cd "$root"
log=$(mktemp)
for command in "${commands[@]}"; do
  echo "\$ $command"
  # In this shell, so that a cd and an export hold for the next commands.
  eval "$command" >"$log" 2>&1 || fail "status $? from: $command"$'\n'"$(cat "$log")"
  output=$(cat "$log")
  echo "$output"
  if [[ "$command" == *"--plain"* ]]; then
    # Painting: the base as the mask, and the line it printed in place of
    # the forest layer's mask line.
    line=$(grep '^mask = ' <<<"$output") || fail "no mask line printed"
    cp base.png masks/painted.png
    grep -q '^mask = "masks/forest.png"$' strewgen.toml || fail "no forest mask line"
    sed -i "s|^mask = \"masks/forest.png\"\$|$line|" strewgen.toml
  fi
done
[ -s items.wsc ] || fail "no records written"
[ -s preview.png ] || fail "no picture drawn"

# The setup again: the changed rule file is kept, a removed file comes back.
rm town.wsc
changed=$(cksum <strewgen.toml)
report=$(bash "$source_dir/tools/setup-example-run.sh" .)
[ "$(cksum <strewgen.toml)" = "$changed" ] || fail "the changed strewgen.toml was copied over"
grep -q "kept .*strewgen.toml" <<<"$report" || fail "the setup did not say it kept strewgen.toml"
cmp -s town.wsc "$source_dir/examples/town.wsc" || fail "town.wsc was not copied again"
echo "the README's painting loop holds"
