#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
# The end-to-end runs over pseudo-terminals wait in real time; on a loaded
# machine one can miss its moment, so a failed test gets one more run (a test
# that fails twice still fails the suite). A test that hangs is ended after
# ten minutes, ten times the longest real-time run, and fails.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 --timeout 600 "$@"
