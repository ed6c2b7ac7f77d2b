#!/usr/bin/env bash
# Pictures of the desktop program for docs/screenshots/: the program runs
# under Xvfb against the simulated reader/writer (zk4sim) while its test
# pilot presses the buttons and saves what the screen shows. Two runs: one
# update that ends OK, and one against a device whose CRC check fails (NG).
# With openbox installed the windows get their title bars.
#
#   tools/screenshots.sh [output folder]      (default docs/screenshots)
#   BUILD_DIR=build-x tools/screenshots.sh     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${1:-docs/screenshots}
BIN=$BUILD_DIR/bin
for program in zk4update zk4sim; do
  if [ ! -x "$BIN/$program" ]; then
    echo "screenshots: $BIN/$program is missing; build first (scripts/build.sh)" >&2
    exit 1
  fi
done
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# One run: zk4sim with the given options, then the program under its pilot.
# Leaves the pictures in $WORK/<name>/.
run() {
  local name=$1; shift
  mkdir -p "$WORK/$name"
  mkfifo "$WORK/$name/sim-in"
  "$BIN/zk4sim" --config "$BIN/zk4update.ini" "$@" <"$WORK/$name/sim-in" >"$WORK/$name/sim-out" 2>"$WORK/$name/sim-err" &
  SIM_PID=$!
  exec 9>"$WORK/$name/sim-in" # keeps the simulator's input open
  local device=""
  for _ in $(seq 50); do
    device=$(head -n1 "$WORK/$name/sim-out" 2>/dev/null || true)
    [ -n "$device" ] && break
    sleep 0.1
  done
  [ -n "$device" ] || { echo "screenshots: zk4sim did not start" >&2; cat "$WORK/$name/sim-err" >&2; exit 1; }

  local wm=""
  command -v openbox >/dev/null && wm="openbox & sleep 1;"
  set +e
  ZK4_AUTOPILOT=1 ZK4_AUTOPILOT_SHOTS="$WORK/$name" ZK4_AUTOPILOT_TIMEOUT=240 \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c "$wm exec \"$BIN/zk4update\" --maintenance --port-map COM1=$device" >"$WORK/$name/app-out" 2>"$WORK/$name/app-err"
  local rc=$?
  set -e
  exec 9>&-
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=""
  echo "screenshots: $name run ended with $rc: $(grep '^zk4update pilot:' "$WORK/$name/app-out" | tail -n1)"
}

run ok
run ng --wrong-crc

mkdir -p "$OUT"
take() { # run picture name
  if [ -f "$WORK/$1/$2.png" ]; then
    cp "$WORK/$1/$2.png" "$OUT/$3.png"
    echo "screenshots: $OUT/$3.png"
  else
    echo "screenshots: no picture $2 in the $1 run" >&2
    exit 1
  fi
}
take ok open-port open-port-dialog
take ok settings settings-dialog
take ok settings-program settings-dialog-program
take ok main-window main-window
take ok update main-window-update
take ok update-main main-window-during-update
take ok power-cycle power-cycle-notice
take ok result-ok result-ok
take ng result-ng result-ng
