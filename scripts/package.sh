#!/usr/bin/env bash
# Installs the built programs into a staging folder, checks that everything
# lands in its usual place and that the installed terminal edition runs, then
# makes the .deb with CPack (build/zk4update_<version>_<arch>.deb).
#   scripts/package.sh            (after ./test.sh or scripts/build.sh)
# BUILD_DIR names the build folder (default build). A .deb for /usr needs a
# build configured with -DCMAKE_INSTALL_PREFIX=/usr (.ci/run does that); any
# other prefix is checked the same way but gives no package.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)

# CPack finds the .deb's library dependencies with dpkg-shlibdeps and file;
# desktop-file-validate checks the desktop entry.
pkgs=(dpkg-dev file desktop-file-utils)
bash scripts/install-packages.sh --no-recommends "${pkgs[@]}"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
prefix=$(cache CMAKE_INSTALL_PREFIX)
stage="$BUILD_DIR/install-check"
rm -rf "$stage"

# The same install step a user runs (Qt's deployment step included).
DESTDIR="$stage" cmake --install "$BUILD_DIR" >"$BUILD_DIR/install-check.log"

etc=$([ "$prefix" = /usr ] && echo /etc || echo "$prefix/etc")
expected=(
  "$prefix/bin/zk4update-cli"
  "$prefix/bin/zk4sim"
  "$etc/zk4update.ini"
)
if grep -q '^ZK4_BUILD_APP:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  expected+=(
    "$prefix/bin/zk4update"
    "$prefix/share/applications/zk4update.desktop"
    "$prefix/share/icons/hicolor/scalable/apps/zk4update.svg"
    "$prefix/share/zk4update/sounds/Sound_ring5.wav"
    "$prefix/share/zk4update/sounds/Sound_alarm1.wav"
  )
fi
missing=0
for f in "${expected[@]}"; do
  if [ ! -f "$stage$f" ]; then
    echo "package.sh: $f was not installed" >&2
    missing=1
  fi
done
[ $missing -eq 0 ]
if [ -f "$stage$prefix/share/applications/zk4update.desktop" ]; then
  desktop-file-validate "$stage$prefix/share/applications/zk4update.desktop"
fi
# The installed program runs from its new place and finds its built-in image.
"$stage$prefix/bin/zk4update-cli" --image-info | tee "$BUILD_DIR/install-check-image-info.txt"
grep -q '^CRC: ' "$BUILD_DIR/install-check-image-info.txt"
echo "Installed tree under $stage: OK"

if [ "$prefix" != /usr ]; then
  echo "package.sh: no .deb (the build's install prefix is $prefix, a package needs /usr)"
  exit 0
fi
rm -f "$BUILD_DIR"/zk4update_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >"$BUILD_DIR/cpack.log")
deb=$(ls "$BUILD_DIR"/zk4update_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
# A Japanese font and Qt's Japanese catalogues come with the package.
for needed in fonts-ipafont-gothic qt6-translations-l10n; do
  if ! dpkg-deb --field "$deb" Depends | grep -q "$needed"; then
    echo "package.sh: the package does not depend on $needed" >&2
    exit 1
  fi
done
# The package holds what the install step put in the staging folder.
diff <(cd "$stage" && find . -type f | sed 's|^\.||' | sort) \
     <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\.||' | sort)
echo "Package: $deb"
