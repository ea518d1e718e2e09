#!/usr/bin/env bash
# Builds the settings-file fuzzer with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time, starting
# from the seed corpus, which also holds every input that once broke it.
# Usage: run_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-60}"
command -v clang++ >/dev/null || { echo "clang++ is missing: skipped"; exit 77; }
mkdir -p "$work/corpus" "$work/artifacts"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/src" "$src/tests/fuzz/ini_fuzz.cpp" "$src/src/engine/ini_text.cpp" \
  "$src/src/engine/ini_encoding.cpp" "$src/src/engine/utf8.cpp" -o "$work/ini_fuzz"
"$work/ini_fuzz" "$work/corpus" "$src/tests/fuzz/corpus/ini" -dict="$src/tests/fuzz/ini.dict" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1
