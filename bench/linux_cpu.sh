#!/usr/bin/env bash
# The native X11 program, MurlaWin.exe under Wine and oneko side by side, and
# the native program on headless Sway and KWin:
# processor time on a still perch, perch-follow delay, start-up time and
# memory (see bench/linux_cpu.py). Builds what it measures with the presets
# (linux, windows, and the native preset's X11 test helper); point
# MURLA_LINUX_BUILD_DIR, MURLA_WINDOWS_BUILD_DIR or MURLA_NATIVE_BUILD_DIR at
# other build folders to measure those instead. With MURLA_BENCH_ONLY
# (see linux_cpu.py) leaving out wine, MurlaWin.exe is not built.
# Not a test: it prints figures and fails only when something cannot run.
# The native program is measured still with fading off and on, and with the
# cursor circling over the figure (see linux_cpu.py).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build() {  # build PRESET FOLDER [TARGET]
  local preset="$1" dir="$2" target="${3:-}"
  if [ "$dir" = "$root/build/$preset" ]; then
    cmake --preset "$preset" >/dev/null
  else
    cmake -S "$root" -B "$dir" --preset "$preset" >/dev/null
  fi
  cmake --build "$dir" --parallel 2 ${target:+--target "$target"} >/dev/null
}

linux_dir="${MURLA_LINUX_BUILD_DIR:-$root/build/linux}"
windows_dir="${MURLA_WINDOWS_BUILD_DIR:-$root/build/windows}"
native_dir="${MURLA_NATIVE_BUILD_DIR:-$root/build/native}"
only=",${MURLA_BENCH_ONLY:-native,wine,oneko,sway,kwin},"
# MurlaWin.exe only when it is measured.
build linux "$linux_dir"
case "$only" in *,wine,*) build windows "$windows_dir" ;; esac
build native "$native_dir" murla_x11_helper
case "$only" in *,sway,*) build native "$native_dir" murla_wl_pointer ;; esac

exec python3 "$root/bench/linux_cpu.py" --murla "$linux_dir/src/x11/murla" \
  --helper "$native_dir/tests/x11/murla_x11_helper" --pointer "$native_dir/tests/wayland/murla_wl_pointer" \
  --exe "$windows_dir/src/win32/MurlaWin.exe" --probe "$windows_dir/tests/e2e/probe/murla_probe.exe" \
  --work-dir "$root/build/bench-work" --wine-template "$root/build/wineprefix-template"
