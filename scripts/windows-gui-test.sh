#!/usr/bin/env bash
# The desktop program on Windows, as CI checks it: builds zk4update.exe
# against the cached Qt for Windows (scripts/windows-gui.sh) and runs one
# update under Wine, on Xvfb with openbox, against the simulated
# reader/writer through Wine's COM1. It passes when the window ends OK, the
# update record under %APPDATA% in the Wine prefix has one row with OK, and
# the simulator's flash holds the built-in image.
#
# Qt for Windows takes the better part of an hour to build, so this stage
# does not build it: without the cache (~/.cache/zk4update/qt-mingw, or
# ZK4_QT_MINGW) it says SKIPPED and how to fill the cache, and does not pass.
# Exit status: 0 passed, 1 failed, 77 skipped.
#   scripts/windows-gui-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
QT_PREFIX=${ZK4_QT_MINGW:-${ZK4_CACHE:-$HOME/.cache/zk4update}/qt-mingw}
BUILD_DIR=${WIN_GUI_BUILD_DIR:-build-win-gui}
start=$SECONDS

if [ ! -f "$QT_PREFIX/.zk4-qt-complete" ]; then
  echo "Windows desktop program: SKIPPED: no Qt for Windows in $QT_PREFIX."
  echo "  Fill the cache once on this machine (about an hour): scripts/windows-gui.sh"
  echo "Windows desktop program: SKIPPED (not tested)"
  exit 77
fi

WIN_GUI_BUILD_DIR=$BUILD_DIR bash scripts/windows-gui.sh
bash scripts/install-packages.sh --no-recommends xvfb xauth openbox fonts-ipafont-gothic fonts-ipafont-mincho
[ -x "${ZK4SIM:-build/bin/zk4sim}" ] || bash scripts/build.sh zk4sim

# shellcheck source=../tools/wine-desktop.sh
source tools/wine-desktop.sh
wine_desktop_setup "$BUILD_DIR"
OUT=$BUILD_DIR/wine-runs
wine_desktop_run ok "$OUT"
dir=$OUT/ok

fail() {
  echo "Windows desktop program: FAILED: $*" >&2
  for f in app-out.txt app-err sim-err record.csv; do
    [ -s "$dir/$f" ] && { echo "--- $f" >&2; tail -n 30 "$dir/$f" >&2; }
  done
  exit 1
}
[ "$RUN_RC" -eq 0 ] || fail "the program ended with $RUN_RC, not 0 (OK)"
grep -q '^zk4update pilot: result OK' "$dir/app-out.txt" || fail "the pilot did not see the OK result"
# The version box reads the program file's version information.
version=$(sed -n 's/^project(zk4update VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -qxF "zk4update pilot: version box: ZK4Update   Version $version" "$dir/app-out.txt" ||
  fail "the version box does not say \"ZK4Update   Version $version\": $(grep 'version box' "$dir/app-out.txt")"
# Qt's own texts in Japanese: qtbase_ja.qm beside the program was loaded.
grep -qxF "zk4update pilot: Qt's Cancel button: キャンセル" "$dir/app-out.txt" ||
  fail "Qt's own texts are not Japanese: $(grep "Cancel button" "$dir/app-out.txt")"
[ -f "$dir/record.csv" ] || fail "no update record at $WGUI_RECORD"
rows=$(tail -n +2 "$dir/record.csv" | grep -c . || true)
[ "$rows" -eq 1 ] || fail "the update record holds $rows rows, not 1"
tail -n 1 "$dir/record.csv" | grep -q ',OK,' || fail "the record's row is not OK: $(tail -n 1 "$dir/record.csv")"
[ -f "$dir/flash.bin" ] || fail "the simulator wrote no flash"
# What the update writes: the built-in image up to the top 16 KB, which the
# update leaves alone.
image=$BUILD_DIR/firmware/HexData1.bin
[ -f "$image" ] || fail "no built-in image at $image"
cmp -n $((262144 - 16384)) "$image" "$dir/flash.bin" >/dev/null || fail "the simulator's flash differs from the built-in image"

echo "Windows desktop program: the update under Wine ended OK on screen (pilot), in $WGUI_RECORD and in the simulator's flash ($RUN_SECONDS s under Wine, $((SECONDS - start)) s in all)"
