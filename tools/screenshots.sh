#!/usr/bin/env bash
# Pictures of the desktop program for docs/screenshots/: the program runs
# under Xvfb against the simulated reader/writer (zk4sim) while its test
# pilot presses the buttons and saves what the screen shows. Five runs: one
# update that ends OK, one against a device whose CRC check fails (NG), one
# against a port that cannot be opened (the message over the scan window),
# one where the window is closed during the scan of a silent device, and one
# where that scan is cancelled (then a maintenance command fails with its
# reason, and the ファイル menu offers to connect again).
# openbox (installed here when missing) gives the windows their title bars,
# and with them the placement and stacking a desktop has.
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
if ! command -v openbox >/dev/null; then
  echo "screenshots: installing openbox for the window frames"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends openbox >/dev/null ||
    { echo "screenshots: openbox is missing (apt-get install openbox)" >&2; exit 1; }
fi

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# One run: zk4sim with the given options, then the program under its pilot.
# Leaves the pictures in $WORK/<name>/. PORT (default: the simulator's
# terminal) is what COM1 names; PILOT_CLOSE goes to ZK4_AUTOPILOT_CLOSE.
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

  local port=${PORT:-$device}
  set +e
  ZK4_AUTOPILOT=1 ZK4_AUTOPILOT_SHOTS="$WORK/$name" ZK4_AUTOPILOT_TIMEOUT=240 ZK4_AUTOPILOT_CLOSE=${PILOT_CLOSE:-} \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c "openbox >/dev/null 2>&1 & sleep 1; exec \"$BIN/zk4update\" --maintenance --port-map COM1=$port" >"$WORK/$name/app-out" 2>"$WORK/$name/app-err"
  local rc=$?
  set -e
  exec 9>&-
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=""
  echo "screenshots: $name run ended with $rc: $(grep '^zk4update pilot:' "$WORK/$name/app-out" | tail -n1)"
  # Anything else the program printed (Qt warnings) is worth a look.
  grep -v -e '^zk4update pilot:' -e XDG_RUNTIME_DIR -e PulseAudio -e 'No audio device' "$WORK/$name/app-err" |
    sed "s/^/screenshots: $name: /" || true
}

run ok
run ng --wrong-crc
PORT=/dev/zk4-no-such-port run noport
PILOT_CLOSE=scan run closing --silent
PILOT_CLOSE=cancel run cancel --silent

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
take ok settings-warning settings-warning
take ok save-dialog backup-save-dialog
take ok main-window main-window
take ok update main-window-update
take ok power-cycle power-cycle-notice
take ok restoring update-restoring
take ok result-ok result-ok
take ng result-ng result-ng
take noport scan-message message-during-scan
take closing closing closing-during-scan
take cancel scan-cancel scan-cancel
take cancel scan-cancelled scan-cancelled
take cancel reconnect-menu reconnect-menu
