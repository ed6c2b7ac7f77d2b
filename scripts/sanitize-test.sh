#!/usr/bin/env bash
# Builds the suite a second time, with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), into build-asan/ (ASAN_BUILD_DIR
# overrides) and runs it there. A sanitizer report aborts the test program
# that made it, so it fails the run. The replay of the fuzz targets' saved
# inputs runs here too. The desktop program and its widget tests are left
# out by default to keep CI short (ZK4_ASAN_CMAKE_ARGS="" builds them too).
#
# Left out (ZK4_ASAN_EXCLUDE): the end-to-end runs of the real programs
# against zk4sim over pseudo-terminals, which the plain suite runs. The
# command-line ones (CliEndToEnd, MultiPort) run clean here too, but they are
# almost all real-time waiting, about 4 minutes of it under the sanitizers;
# the same sequences run under the sanitizers in virtual time in the core
# tests. JsonCli (--json's runs) is left out for the same reason: its objects
# are held to the schema here in virtual time (JsonEvents), and so is
# LiveLineScreen (the terminal's screen during four runs; the live line's
# text and the estimate run here in LiveText and Estimate). So is Station
# (--station's shifts, almost three minutes of real time; they run clean here
# too): its loop runs here in virtual time (StationLoop). The desktop one
# (EndToEnd, under Xvfb) stops at a report from inside libxkbcommon-x11 (its
# strndup reads past a buffer), not from this project; so would the dialogs'
# check under a window manager (WindowFrames, on Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/sanitizer-env.sh

BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=$zk4_sanitize_flags" -DZK4_FUZZ=ON ${ZK4_ASAN_CMAKE_ARGS--DZK4_BUILD_APP=OFF} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

cd "$BUILD_DIR"
# Widget tests draw on the offscreen platform (set per test by CTest). A test
# that hangs is ended after fifteen minutes and fails.
ctest --output-on-failure -j"$(nproc)" --timeout 900 -E "${ZK4_ASAN_EXCLUDE:-^(CliEndToEnd|MultiPort|JsonCli|LiveLineScreen|EndToEnd|WindowFrames|Station)\\.}" "$@"
