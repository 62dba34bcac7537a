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
trap 'if [ -n "${server:-}" ]; then kill "$server" 2>/dev/null || true; fi
      rm -rf "$root" "${log:-}" "${serve_log:-}"' EXIT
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

# The served page's state, as the page asks for it.
state() {
  /usr/bin/python3 -c 'import sys, urllib.request
print(urllib.request.urlopen(sys.argv[1] + "strewgen/state").read().decode())' "$url"
}
# Waits for the served page's state to match a pattern.
wait_for_state() {
  for _ in $(seq 600); do
    grep -q "$1" <<<"$(state)" && return 0
    sleep 0.1
  done
  fail "the served page never reached $1: $(state)"
}

cd "$root"
log=$(mktemp)
server=""
url=""
for command in "${commands[@]}"; do
  echo "\$ $command"
  if [[ "$command" == *"--serve"* ]]; then
    # The loop's server runs on while the next commands are given; it is
    # asked what the page asks, and stopped at the end.
    serve_log=$(mktemp)
    # exec: the job is the server itself, which the end stops, not a shell
    # that would leave it running.
    eval "exec $command" >"$serve_log" 2>&1 &
    server=$!
    for _ in $(seq 600); do
      url=$(sed -n 's|^serving the page at \(http://127\.0\.0\.1:[0-9]*/\) (Ctrl-C ends it)$|\1|p' \
            "$serve_log")
      [ -n "$url" ] && break
      kill -0 "$server" 2>/dev/null || fail "the server ended: $(cat "$serve_log")"
      sleep 0.1
    done
    [ -n "$url" ] || fail "the server printed no address: $(cat "$serve_log")"
    cat "$serve_log"
    wait_for_state '"version":1,"running":false,"fault":""'
    continue
  fi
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
    # The save: the served page follows, with no fault.
    if [ -n "$server" ]; then
      wait_for_state '"version":2,"running":false,"fault":""'
      echo "the served page follows the painting"
    fi
  fi
done
if [ -n "$server" ]; then
  # A job started with & here ignores Ctrl-C's signal; a request to
  # terminate ends it as well.
  kill -TERM "$server"
  wait "$server" || true
  [ -f page/index.html ] || fail "the server wrote no page"
fi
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
