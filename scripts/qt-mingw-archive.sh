# The Qt for Windows from an archive instead of an hour's build: an archive
# of the Qt folder exactly as scripts/windows-gui.sh installs it (the folder
# qt-mingw/ with its completion stamp). It is taken only when its SHA-256 is
# the one pinned here; Qt's static libraries end up inside every program, so
# an archive that is not byte for byte the known one is never unpacked.
# Sourced by scripts/windows-gui.sh and scripts/windows-gui-test.sh, with
# ROOT (the project's folder), QT_PREFIX and QT_STAMP set.
#
#   qt_archive_usable   0 when the archive is there and its SHA-256 matches;
#                       otherwise says why on standard output and returns 1
#   qt_archive_unpack   unpacks it into QT_PREFIX (whole or not at all)
# ZK4_QT_ARCHIVE names the archive (default: the CI machines' seed cache,
# ../shared/cache beside the project's folder).
QT_ARCHIVE=${ZK4_QT_ARCHIVE:-$ROOT/../shared/cache/qt-mingw-6.4.2-static.tar.xz}
# Debian 12's qt6-base 6.4.2+dfsg-10, built static by scripts/windows-gui.sh.
QT_ARCHIVE_SHA256=2e34c4adab39cc04d7982d469720cac037d275537912551cc3d4bbc8178beabb

qt_archive_usable() {
  if [ ! -f "$QT_ARCHIVE" ]; then
    echo "No Qt archive at $QT_ARCHIVE"
    return 1
  fi
  local actual
  actual=$(sha256sum "$QT_ARCHIVE" | cut -d' ' -f1)
  if [ "$actual" != "$QT_ARCHIVE_SHA256" ]; then
    echo "The Qt archive $QT_ARCHIVE is not the known one (SHA-256 $actual, expected $QT_ARCHIVE_SHA256): not used"
    return 1
  fi
  return 0
}

# Unpacked beside the destination, then moved into place in one rename, so
# that an interrupted unpack never leaves a Qt folder that looks whole.
qt_archive_unpack() {
  local parent tmp
  parent=$(dirname "$QT_PREFIX")
  mkdir -p "$parent"
  # What an interrupted unpack left (scripts/windows-gui.sh holds the
  # cache's lock: no other unpack is running).
  rm -rf --one-file-system "$parent"/.qt-unpack.*
  tmp=$(mktemp -d "$parent/.qt-unpack.XXXXXX")
  if ! tar -xJf "$QT_ARCHIVE" -C "$tmp" --no-same-owner || [ ! -f "$tmp/qt-mingw/.zk4-qt-complete" ]; then
    rm -rf --one-file-system "$tmp"
    echo "The Qt archive $QT_ARCHIVE did not unpack into a whole qt-mingw/ folder" >&2
    return 1
  fi
  rm -rf --one-file-system "$QT_PREFIX"
  mv "$tmp/qt-mingw" "$QT_PREFIX"
  rm -rf --one-file-system "$tmp"
  echo "Qt for Windows unpacked into $QT_PREFIX ($(du -sh "$QT_PREFIX" | cut -f1))"
}
