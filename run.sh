#!/usr/bin/env bash
# Builds the tool and runs its main job: a whole firmware update against the
# simulated reader/writer (zk4sim on a pseudo-terminal, seen as COM1).
# With a display the desktop program opens (press Open, then アップデート);
# without one the command-line program runs the update in the terminal.
# Only the programs that run are built, not the tests (./test.sh builds all).
# Extra arguments go to the program, e.g. ./run.sh --debug --yes
set -euo pipefail
cd "$(dirname "$0")"
BUILD="${BUILD_DIR:-build}"
BIN="$BUILD/bin"

if [ -n "${DISPLAY:-}" ] && [ -z "${ZK4_NO_GUI:-}" ]; then
  bash scripts/build.sh zk4sim zk4update-cli zk4update
else
  bash scripts/build.sh zk4sim zk4update-cli
fi

# The simulator stops when its standard input closes; it is closed and the
# simulator waited for once the program has ended, so that its last line
# ("zk4sim: quitting: ...") comes before the shell's prompt.
coproc SIM { exec "$BIN/zk4sim" ${ZK4_SIM_ARGS:-}; }
sim_pid=$SIM_PID
read -r PTY <&"${SIM[0]}"
echo "Simulated reader/writer on $PTY (COM1)" >&2

status=0
if [ -n "${DISPLAY:-}" ] && [ -x "$BIN/zk4update" ] && [ -z "${ZK4_NO_GUI:-}" ]; then
  "$BIN/zk4update" --port-map "COM1=$PTY" "$@" || status=$?
else
  "$BIN/zk4update-cli" --port-map "COM1=$PTY" "$@" || status=$?
fi
exec {SIM[1]}>&-
wait "$sim_pid" || true
exit "$status"
