#!/usr/bin/env bash
# Wake-ups and processor time of MurlaWin.exe under Wine, the loop as built
# (it waits for window events where Wine reports them) beside the polling
# loop it replaced (MURLA_POLLING_LOOP=ON), under the machine's Wine 8 and
# Debian 13's Wine 10 (from a Debian root, tests/harness/roots.py), in one
# run:
#   - at rest (the figure on a still perch) for MURLA_BENCH_SECONDS (default
#     30): wake-ups per second (voluntary context switches of all threads)
#     and processor time (x one core) of the program and of the prefix's
#     wineserver, and the same of the wineserver with the probe and its
#     perch but no program (the baseline);
#   - while the perch glides (moved 4 px every 20 ms for MURLA_BENCH_GLIDE
#     seconds, default 10): the same figures;
#   - the delay from a move of the perch to the figure on its new place,
#     median and 99th percentile over MURLA_BENCH_MOVES (default 200) moves;
#   - while MURLA_BENCH_KEYS (default 200) keys that are not the chord's are
#     pressed and released in another program's window: the program's
#     wake-ups per key event (the chord's raw input);
#   - what the program said of its loop (events: it waits for them).
# Not a test: it prints figures and fails only when something cannot run.
# MURLA_BENCH_WINES chooses the Wines (default "wine8 wine10").
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

windows_dir="$root/build/windows"
cmake --preset windows >/dev/null
cmake --build "$windows_dir" --target MurlaWin murla_probe --parallel 2 >/dev/null
polling_dir="${MURLA_BENCH_POLLING_DIR:-$root/build/windows-polling}"
cmake -S "$root" -B "$polling_dir" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMURLA_POLLING_LOOP=ON >/dev/null
cmake --build "$polling_dir" --target MurlaWin --parallel 2 >/dev/null
work_dir="${MURLA_BENCH_WORK_DIR:-$root/build}"
mkdir -p "$work_dir"

exec python3 "$root/bench/wine_wake.py" "$root" "$windows_dir/src/win32/MurlaWin.exe" \
  "$polling_dir/src/win32/MurlaWin.exe" "$windows_dir/tests/e2e/probe/murla_probe.exe" "$work_dir"
