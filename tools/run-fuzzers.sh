#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds per target, default 20) from the seed corpus in tests/fuzz/corpus.
# A crash fails the run and leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTREWGEN_BUILD_FUZZERS=ON -DSTREWGEN_BUILD_TESTS=OFF -DSTREWGEN_WERROR=ON
cmake --build build-fuzz -j "$jobs"

mkdir -p build-fuzz/artifacts
for target in rule_loader_fuzz:rules coordinate_fuzz:coordinate \
  script_parser_fuzz:script command_line_fuzz:command_line \
  rule_check_fuzz:rules palette_fuzz:palette deflate_fuzz:deflate \
  preview_command_line_fuzz:preview_command_line layered_rules_fuzz:layered_rules \
  png_writer_fuzz:png mask_picture_fuzz:mask_picture page_blocks_fuzz:page_blocks \
  request_fuzz:request; do
  name=${target%%:*}
  seeds=tests/fuzz/corpus/${target##*:}
  # New inputs go to a scratch corpus, never into the repository's seeds.
  corpus=$(mktemp -d)
  # The readers of text take time in step with it: an input that takes
  # more than 2 s of them is a fault (a path quadratic in the layers, the
  # names or the lines), where the others have 10.
  timeout=10
  case $name in layered_rules_fuzz | script_parser_fuzz | rule_loader_fuzz) timeout=2 ;; esac
  echo "fuzzing $name for ${seconds}s"
  build-fuzz/tests/fuzz/$name "$corpus" "$seeds" -max_total_time="$seconds" \
    -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/ 2>&1 | tail -n 12
  status=${PIPESTATUS[0]}
  rm -rf "$corpus"
  if [ "$status" -ne 0 ]; then
    echo "$name failed (status $status); see build-fuzz/artifacts/"
    exit 1
  fi
done
echo "fuzzing passed"
