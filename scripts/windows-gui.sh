#!/usr/bin/env bash
# The desktop program for Windows: cross-builds Qt (Core, Gui, Widgets and
# the Windows platform plugin, static) for x86_64-w64-mingw32 from Debian's
# qtbase source once, keeps it in a cache folder, then builds zk4update.exe
# against it, zk4update-cli.exe beside it, and the installer of both
# (scripts/windows-msi.sh: WIN_GUI_BUILD_DIR/msi/zk4update-<version>-win64.msi,
# signed when ZK4_SIGN_PFX is set). Each step prints its time.
#   scripts/windows-gui.sh [--qt-only]
# ZK4_QT_MINGW   the Qt install folder (default ~/.cache/zk4update/qt-mingw);
#                reused when present, so only the first run builds Qt
# ZK4_QT_WORK    Qt's source and build folder (default ~/.cache/zk4update/qt-work,
#                about 2 GB while Qt builds; removed once Qt is installed unless
#                ZK4_QT_KEEP_BUILD=1)
# ZK4_QT_JOBS    parallel compile jobs for Qt (default 2); Qt builds under nice
# WIN_GUI_BUILD_DIR  the build folder of zk4update.exe (default build-win-gui)
# ZK4_VERSION_OVERRIDE  another version number for the programs and the MSI
#                (the upgrade test builds one above the project's)
# ZK4_QT_ARCHIVE an archive of that Qt folder, as this script makes it
#                (default ../shared/cache/qt-mingw-6.4.2-static.tar.xz beside
#                the project's folder): when the Qt folder is missing and the
#                archive's SHA-256 is the one pinned below, it is unpacked
#                instead of building Qt; anything else builds Qt
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${ZK4_CACHE:-$HOME/.cache/zk4update}
# shellcheck source=qt-mingw-archive.sh
source scripts/qt-mingw-archive.sh
QT_PREFIX=${ZK4_QT_MINGW:-$CACHE/qt-mingw}
QT_WORK=${ZK4_QT_WORK:-$CACHE/qt-work}
QT_JOBS=${ZK4_QT_JOBS:-2}
BUILD_DIR=${WIN_GUI_BUILD_DIR:-build-win-gui}
QT_STAMP=$QT_PREFIX/.zk4-qt-complete
qt_only=0
[ "${1:-}" = --qt-only ] && qt_only=1

step() {
  local name=$1 start=$SECONDS
  shift
  echo "--- $name"
  "$@"
  echo "--- $name: $((SECONDS - start)) s"
}

packages() {
  # Host tools of the same Qt version (moc, rcc, uic and Qt's CMake host
  # files), the posix-thread mingw compilers, dpkg-dev for the source
  # package, Wine to run the result, Qt's own Japanese texts, the JSON
  # header every configuration of the project needs, g++ for the build-time
  # generators (they run here, not under Wine), xz for the Qt archive, and
  # wixl, msibuild and osslsigncode for the installer.
  local pkgs=(cmake ninja-build perl dpkg-dev qt6-base-dev qt6-base-dev-tools
              qt6-translations-l10n g++-mingw-w64-x86-64-posix wine64 wine nlohmann-json3-dev g++ xz-utils
              wixl msitools osslsigncode)
  bash scripts/install-packages.sh --no-recommends "${pkgs[@]}"
}

# apt-get source needs deb-src entries; they are added for the Debian suites
# that the deb entries already name (Debian's own archives only).
add_deb_src() {
  local list=/etc/apt/sources.list.d/zk4update-deb-src SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    echo "deb-src entries present"
    return
  fi
  local tmp
  tmp=$(mktemp -d)
  # deb822 files: each stanza of type deb on a debian.org archive, as deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /URIs:[^\n]*debian\.org/ && /Types:[^\n]*deb/ {
           n = split($0, lines, "\n"); out = ""
           for (i = 1; i <= n; i++) {
             if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
             out = out lines[i] (i < n ? "\n" : "")
           }
           print out
         }' "$f" >>"$tmp/src.sources"
  done
  # One-line entries.
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]].*debian\.org' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp/src.list" || true
  fi
  if [ ! -s "$tmp/src.sources" ] && [ ! -s "$tmp/src.list" ]; then
    echo "No Debian deb entry in /etc/apt to mirror as deb-src" >&2
    rm -rf "$tmp"
    return 1
  fi
  [ -s "$tmp/src.sources" ] && $SUDO install -m 644 "$tmp/src.sources" "$list.sources"
  [ -s "$tmp/src.list" ] && $SUDO install -m 644 "$tmp/src.list" "$list.list"
  rm -rf "$tmp"
  echo "Added deb-src entries in $list.*"
  $SUDO apt-get update -qq
}

# Debian's qtbase of the installed host tools' version, with Debian's
# patches applied by dpkg-source.
fetch_qt_source() {
  local version
  version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
  mkdir -p "$QT_WORK"
  local src
  src=$(find "$QT_WORK" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  if [ -n "$src" ] && [ -f "$QT_WORK/.source-complete" ]; then
    echo "Source present: $src"
    return
  fi
  rm -rf --one-file-system "$QT_WORK"/qt6-base-* "$QT_WORK"/qt6-base_*
  (cd "$QT_WORK" && apt-get source -q "qt6-base=$version")
  touch "$QT_WORK/.source-complete"
}

qt_source_dir() {
  find "$QT_WORK" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1
}

# A static Qt of the modules the desktop program uses. The deciding options:
# - the host tools (moc, rcc, uic) and Qt's host CMake files come from the
#   installed qt6-base-dev-tools of the same version; Debian keeps the CMake
#   files in the multiarch folder, hence QT_HOST_PATH_CMAKE_DIR;
# - zlib, pcre2, harfbuzz, freetype and libpng are Qt's bundled copies;
# - modules and libraries the program does not use are off;
# - no OpenGL at all (the feature alone would leave dynamic OpenGL on);
# - no tablet events: Debian's source drops the wintab headers;
# - Direct2D stays on, as in Qt's own Windows builds: with it Gui carries the
#   DirectWrite font engine and font database that the Windows platform
#   plugin asks for (DirectWrite draws text at fractional display scaling and
#   colour fonts). Only the separate Direct2D platform plugin is left out
#   (direct2d1_1 off), as the program never loads it. Forcing the feature on
#   makes configure fail at once, not the link half an hour later, should
#   the compilers' headers ever lack Direct2D.
configure_qt() {
  local src build=$QT_WORK/build
  src=$(qt_source_dir)
  rm -rf --one-file-system "$build"
  mkdir -p "$build"
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_png=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_jpeg=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF \
    >"$QT_WORK/configure.log" 2>&1 || {
      tail -n 40 "$QT_WORK/configure.log" >&2
      echo "Qt's configure failed; the whole output is in $QT_WORK/configure.log" >&2
      return 1
    }
  grep -E 'Building for|Direct 2D|DirectWrite|Desktop OpenGL|Dynamic OpenGL|Styles \.' \
    "$QT_WORK/configure.log" || true
}

build_qt() {
  nice -n 19 cmake --build "$QT_WORK/build" -j"$QT_JOBS" >"$QT_WORK/build.log" 2>&1 || {
    tail -n 40 "$QT_WORK/build.log" >&2
    echo "Qt's build failed; the whole output is in $QT_WORK/build.log" >&2
    return 1
  }
  tail -n 1 "$QT_WORK/build.log"
}

# The prefix counts as present only once the stamp is written, so a run that
# stopped half-way through the install does not leave a Qt that looks whole.
install_qt() {
  rm -rf --one-file-system "$QT_PREFIX"
  cmake --install "$QT_WORK/build" >"$QT_WORK/install.log" 2>&1 || {
    tail -n 20 "$QT_WORK/install.log" >&2
    return 1
  }
  date -u '+%Y-%m-%dT%H:%M:%SZ' >"$QT_STAMP"
  du -sh "$QT_PREFIX"
  if [ "${ZK4_QT_KEEP_BUILD:-0}" != 1 ]; then
    rm -rf --one-file-system "$QT_WORK/build"
  fi
}

total_start=$SECONDS
mkdir -p "$CACHE"
# One run at a time per cache: a second one waits rather than building Qt
# into the same folders.
exec 9>"$CACHE/.windows-gui.lock"
if ! flock -n 9; then
  echo "Another scripts/windows-gui.sh is running on $CACHE; waiting for it"
  flock 9
fi

step "Packages" packages
if [ ! -f "$QT_STAMP" ] && qt_archive_usable; then
  step "Qt from $QT_ARCHIVE" qt_archive_unpack
fi
if [ -f "$QT_STAMP" ]; then
  echo "Qt for Windows: $QT_PREFIX (built $(cat "$QT_STAMP"))"
else
  step "deb-src entries" add_deb_src
  step "Qt source" fetch_qt_source
  step "Qt configure" configure_qt
  step "Qt build (-j$QT_JOBS, nice)" build_qt
  step "Qt install" install_qt
fi
if [ "$qt_only" = 1 ]; then
  echo "--- total: $((SECONDS - total_start)) s"
  exit 0
fi

# zk4update.exe against that Qt, static: one program file that needs only
# Windows' own DLLs, with zk4update.ini and Qt's Japanese texts
# (qtbase_ja.qm) beside it in $BUILD_DIR/bin. Qt's toolchain file finds the
# Qt for Windows and chains to the project's mingw-w64 one.
build_exe() {
  mkdir -p "$BUILD_DIR"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
    -DZK4_WITH_QT=ON -DZK4_BUILD_APP=ON -DBUILD_TESTING=OFF \
    -DZK4_VERSION_OVERRIDE="${ZK4_VERSION_OVERRIDE:-}" \
    -DZK4_WINEPREFIX="$(cd "$BUILD_DIR" && pwd)/wineprefix" "${launcher[@]}" >"$BUILD_DIR/configure.log" 2>&1 || {
      tail -n 30 "$BUILD_DIR/configure.log" >&2
      return 1
    }
  cmake --build "$BUILD_DIR" --target zk4update zk4update-cli -j"$(nproc)"
  local exe=$BUILD_DIR/bin/zk4update.exe
  [ -f "$exe" ] || { echo "no $exe after the build" >&2; return 1; }
  [ -f "$BUILD_DIR/bin/qtbase_ja.qm" ] || { echo "qtbase_ja.qm is not beside $exe" >&2; return 1; }
  # Only Windows' own DLLs: anything else would have to ship beside it.
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | sort -u)
  echo "$exe: $(du -h "$exe" | cut -f1), DLLs it loads: $(echo $dlls)"
  if grep -qiE '^(libstdc|libgcc|libwinpthread|qt6)' <<<"$dlls"; then
    echo "zk4update.exe depends on a DLL that Windows does not have" >&2
    return 1
  fi
}

step "zk4update.exe and zk4update-cli.exe" build_exe
step "MSI" bash scripts/windows-msi.sh "$BUILD_DIR"
echo "--- total: $((SECONDS - total_start)) s"
