#!/usr/bin/env bash
# Pictures of the Windows desktop program for docs/screenshots/windows/:
# zk4update.exe (scripts/windows-gui.sh builds it) runs under Wine on Xvfb
# with openbox against the simulated reader/writer through Wine's COM1,
# while its test pilot presses the buttons and saves what the screen shows.
# Two runs: one update that ends OK and one whose CRC check fails (NG).
#
#   tools/screenshots-windows.sh [output folder]   (default docs/screenshots/windows)
#   WIN_GUI_BUILD_DIR=... (default build-win-gui), ZK4SIM=... (default build/bin/zk4sim)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/screenshots/windows}
BUILD_DIR=${WIN_GUI_BUILD_DIR:-build-win-gui}
bash scripts/install-packages.sh --no-recommends xvfb xauth openbox fonts-ipafont-gothic fonts-ipafont-mincho

# shellcheck source=wine-desktop.sh
source tools/wine-desktop.sh
wine_desktop_setup "$BUILD_DIR"
RUNS=$BUILD_DIR/screenshot-runs
wine_desktop_run ok "$RUNS"
wine_desktop_run ng "$RUNS" --wrong-crc

mkdir -p "$OUT"
take() { # run picture name
  if [ -f "$RUNS/$1/shots/$2.png" ]; then
    cp "$RUNS/$1/shots/$2.png" "$OUT/$3.png"
    echo "screenshots: $OUT/$3.png"
  else
    echo "screenshots: no picture $2 in the $1 run" >&2
    exit 1
  fi
}
take ok open-port open-port-dialog
take ok main-window main-window
take ok update main-window-update
take ok power-cycle power-cycle-notice
take ok result-ok result-ok
take ng result-ng result-ng
