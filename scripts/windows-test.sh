#!/usr/bin/env bash
# The core on Windows: cross-builds the standard C++ core, the simulated
# devices and every test program that needs no Qt for 64-bit Windows
# (mingw-w64), then runs the tests under Wine through CTest.
#   scripts/windows-test.sh [ctest arguments]
# WIN_BUILD_DIR names the build folder (default build-win); the Wine prefix
# lives inside it, and its wineserver is shut down at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${WIN_BUILD_DIR:-build-win}

# The posix-thread compilers only: the metapackage would add the win32-thread
# ones too. No recommends: Wine's would pull in a desktop's worth of packages.
# g++ builds zk4ptypeer, the Linux end of the serial tests' COM port;
# nlohmann-json3-dev is the header the terminal edition's --json is made with.
pkgs=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine64 wine g++ nlohmann-json3-dev)
bash scripts/install-packages.sh --no-recommends "${pkgs[@]}"

mkdir -p "$BUILD_DIR"
WINEPREFIX="$(cd "$BUILD_DIR" && pwd)/wineprefix"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # Wine's menu builder stays off in the prefix itself, for a Wine started
  # by hand in it (WINEDLLOVERRIDES covers this script's own runs).
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1
fi
# A test program that crashes on purpose must end, not wait on Wine's crash
# dialog: that dialog starts a desktop process which inherits the program's
# pipes and keeps them open, and the test that reads them waits for ever.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The serial tests' COM port: mapped once to a fixed link inside the build
# folder, which each test points at its own pseudo-terminal. Wine rebuilds
# its dosdevices links at every start; this mapping lasts (read at the
# wineserver's next start, below).
WINE_TEST_PORT=COM20
WINE_PORT_LINK="$(cd "$BUILD_DIR" && pwd)/wine-ports/$WINE_TEST_PORT"
mkdir -p "$(dirname "$WINE_PORT_LINK")"
if ! wine reg query 'HKLM\Software\Wine\Ports' /v "$WINE_TEST_PORT" 2>/dev/null | tr -d '\r' |
     grep -qF "$WINE_PORT_LINK"; then
  wine reg add 'HKLM\Software\Wine\Ports' /v "$WINE_TEST_PORT" /t REG_SZ /d "$WINE_PORT_LINK" /f >/dev/null
fi
# One wineserver for the whole run (the tests start Wine hundreds of times),
# stopped on the way out whatever the outcome. Wine's background services
# start with it here, away from the build's and CTest's output pipes: started
# by a test, they would hold its pipe open and CTest would wait for them.
# (A server left running in this prefix by an interrupted run goes first.)
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O2 as in the Linux build: g++ 12 at -O3 warns falsely about std::string
# copies (-Wrestrict); no debug information keeps the static programs small.
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZK4_WITH_QT=OFF -DZK4_WINEPREFIX="$WINEPREFIX" \
  -DZK4_WINE_TEST_PORT="$WINE_TEST_PORT" -DZK4_WINE_PORT_LINK="$WINE_PORT_LINK" "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
# As the Linux stage: a failed test gets one more run (one that fails twice
# still fails the stage), and its output, each time, ends with the wrapper's
# line that tells a Wine start-up failure from a test's (cmake/wine-run.sh.in).
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --repeat until-pass:2 --timeout 600 "$@"
