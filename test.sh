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
#
# Two passes. First every test that keeps a processor busy, as many at once
# as there are cores. Then the ones labelled realtime: the real programs
# against zk4sim, which spend their minutes waiting on the simulated line and
# use about one percent of a core each, so they run many at once even on a
# small machine (ZK4_REALTIME_JOBS, default four per core and at least 16);
# nothing busy runs beside them. Both passes always run; either failing fails
# the suite.
realtime_jobs=${ZK4_REALTIME_JOBS:-$(($(nproc) * 4 > 16 ? $(nproc) * 4 : 16))}
rc=0
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 --timeout 600 -LE '^realtime$' "$@" || rc=$?
ctest --output-on-failure -j"$realtime_jobs" --repeat until-pass:2 --timeout 600 -L '^realtime$' "$@" || rc=$?
exit "$rc"
