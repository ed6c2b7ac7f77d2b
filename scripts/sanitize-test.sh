#!/usr/bin/env bash
# Builds the suite a second time, with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), into build-asan/ (ASAN_BUILD_DIR
# overrides) and runs it there. A sanitizer report aborts the test program
# that made it, so it fails the run. The replay of the fuzz targets' saved
# inputs runs here too.
#
# Left out: the end-to-end runs of the real programs against zk4sim over a
# pseudo-terminal. They wait in real time for a real process on the other
# side (about a minute of waiting in the plain build), and under the
# sanitizers' slow start-up and exit their timings stop meaning anything;
# the same sequences run under the sanitizers in virtual time in the core
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/sanitizer-env.sh

BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=$zk4_sanitize_flags" -DZK4_FUZZ=ON ${ZK4_ASAN_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

cd "$BUILD_DIR"
# Widget tests draw on the offscreen platform (set per test by CTest).
ctest --output-on-failure -j"$(nproc)" -E "${ZK4_ASAN_EXCLUDE:-end_to_end|EndToEnd}" "$@"
