#!/usr/bin/env bash
# Installs the built programs into a staging folder, checks that everything
# lands in its usual place and that the installed terminal edition runs, then
# makes the two .debs with CPack and checks them:
#   build/zk4update-cli_<version>_<arch>.deb: zk4update-cli, zk4sim and
#     /etc/zk4update.ini, with no Qt library among its dependencies, their
#     manual pages and bash completion;
#   build/zk4update_<version>_<arch>.deb: the desktop program, which depends
#     on Qt and on zk4update-cli (for the settings file), and its manual page.
# Each package's manual pages are held to its programs' --help
# (tests/packaging/man-pages-test.sh), and lintian checks both.
# Last it makes the Windows zip of the terminal edition in the Windows build
# (build-win/zk4update-cli-<version>-win64.zip: zk4update-cli.exe,
# zk4update.ini and README-ja.txt) and checks what it holds.
#   scripts/package.sh            (after ./test.sh or scripts/build.sh)
# BUILD_DIR names the build folder (default build), WIN_BUILD_DIR the Windows
# one (default build-win; configured and built as scripts/windows-test.sh
# does when it is not there yet). A .deb for /usr needs a build configured
# with -DCMAKE_INSTALL_PREFIX=/usr (.ci/run does that); any other prefix is
# checked the same way but gives no .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
WIN_DIR=${WIN_BUILD_DIR:-build-win}

# CPack finds the .deb's library dependencies with dpkg-shlibdeps and file;
# desktop-file-validate checks the desktop entry; man shows the manual pages
# as a user reads them, and lintian checks the packages as Debian does.
# unzip lists the Windows zip.
# bash-completion's loader finds the completion where the package puts it.
pkgs=(dpkg-dev file desktop-file-utils man-db lintian bash-completion unzip)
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
  "$prefix/share/man/man1/zk4update-cli.1.gz"
  "$prefix/share/man/man1/zk4sim.1.gz"
  "$prefix/share/bash-completion/completions/zk4update-cli"
  "$prefix/share/bash-completion/completions/zk4sim"
  "$prefix/share/doc/zk4update-cli/copyright"
  "$prefix/share/doc/zk4update-cli/changelog.gz"
)
if grep -q '^ZK4_BUILD_APP:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  expected+=(
    "$prefix/bin/zk4update"
    "$prefix/share/applications/zk4update.desktop"
    "$prefix/share/icons/hicolor/scalable/apps/zk4update.svg"
    "$prefix/share/zk4update/sounds/Sound_ring5.wav"
    "$prefix/share/zk4update/sounds/Sound_alarm1.wav"
    "$prefix/share/man/man1/zk4update.1.gz"
    "$prefix/share/doc/zk4update/copyright"
    "$prefix/share/doc/zk4update/changelog.gz"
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

fail() {
  echo "package.sh: $*" >&2
  exit 1
}
files_of() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\.||' | sort; }

# --- The Windows zip of the terminal edition ----------------------------------
windows_zip() {
  if [ ! -f "$WIN_DIR/build.ninja" ]; then
    WIN_BUILD_DIR=$WIN_DIR bash scripts/windows-test.sh -R '^$' >/dev/null
  fi
  WIN_DIR=$(cd "$WIN_DIR" && pwd)
  cmake --build "$WIN_DIR" --target zk4update-cli >/dev/null
  local version zip name
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$WIN_DIR/CPackConfig.cmake")
  name=zk4update-cli-$version-win64
  rm -f "$WIN_DIR/$name.zip"
  (cd "$WIN_DIR" && cpack -G ZIP >"$WIN_DIR/cpack-zip.log")
  zip="$WIN_DIR/$name.zip"
  [ -f "$zip" ] || fail "no $zip (see $WIN_DIR/cpack-zip.log)"
  unzip -l "$zip"
  diff <(unzip -Z1 "$zip" | grep -v '/$' | sort) \
       <(printf '%s\n' "$name/bin/README-ja.txt" "$name/bin/zk4update-cli.exe" "$name/bin/zk4update.ini") ||
    fail "the zip does not hold exactly zk4update-cli.exe, zk4update.ini and README-ja.txt"
  # The settings file as it is, and a README that Notepad shows as Japanese:
  # UTF-8 with a byte-order mark and CR LF, naming the exit statuses and
  # where the record goes.
  unzip -p "$zip" "$name/bin/zk4update.ini" | cmp -s - resources/zk4update.ini || fail "the zip's zk4update.ini differs"
  local readme
  readme=$(unzip -p "$zip" "$name/bin/README-ja.txt")
  [ "$(head -c3 <<<"$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README-ja.txt has no byte-order mark"
  [ "$(grep -c $'\r$' <<<"$readme")" -eq "$(wc -l <<<"$readme")" ] || fail "README-ja.txt's lines do not end in CR LF"
  for text in "終了コード" '%APPDATA%\zk4update\zk4update-record.csv' "zk4update-cli $version"; do
    grep -qF "$text" <<<"$readme" || fail "README-ja.txt does not say $text"
  done
  # The program in the zip (stripped) needs no DLL beyond Windows' own.
  local dlls
  dlls=$(unzip -p "$zip" "$name/bin/zk4update-cli.exe" >"$WIN_DIR/zip-check.exe" &&
    x86_64-w64-mingw32-objdump -p "$WIN_DIR/zip-check.exe" | sed -n 's/^\s*DLL Name: //p')
  rm -f "$WIN_DIR/zip-check.exe"
  if grep -qiv -E '^(ADVAPI32|KERNEL32|msvcrt|ole32|OLEAUT32|SETUPAPI|SHELL32|USER32|WINMM|WS2_32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls"; then
    fail "the zip's zk4update-cli.exe needs a DLL that is no part of Windows: $(echo $dlls)"
  fi
  echo "Windows zip: $zip: OK"
}

# --- The .debs --------------------------------------------------------------------
if [ "$prefix" != /usr ]; then
  echo "package.sh: no .deb (the build's install prefix is $prefix, a package needs /usr)"
  windows_zip
  exit 0
fi
rm -f "$BUILD_DIR"/zk4update_*.deb "$BUILD_DIR"/zk4update-cli_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >"$BUILD_DIR/cpack.log")
cli_deb=$(ls "$BUILD_DIR"/zk4update-cli_*.deb)
version=$(dpkg-deb --field "$cli_deb" Version)
dpkg-deb --field "$cli_deb" Package Version Architecture Depends Breaks Replaces
cli_depends=$(dpkg-deb --field "$cli_deb" Depends)
# The terminal edition needs no Qt: nothing in the package links it, and
# nothing it depends on is Qt.
if grep -qi 'qt' <<<"$cli_depends"; then fail "zk4update-cli depends on Qt: $cli_depends"; fi
for program in zk4update-cli zk4sim; do
  if objdump -p "$stage/usr/bin/$program" | grep -q 'NEEDED.*libQt'; then fail "$program links Qt"; fi
done
grep -q libc6 <<<"$cli_depends" || fail "zk4update-cli's dependencies were not computed: $cli_depends"
diff <(files_of "$cli_deb") <(printf '%s\n' /etc/zk4update.ini /usr/bin/zk4sim /usr/bin/zk4update-cli \
  /usr/share/bash-completion/completions/zk4sim /usr/share/bash-completion/completions/zk4update-cli \
  /usr/share/doc/zk4update-cli/changelog.gz /usr/share/doc/zk4update-cli/copyright \
  /usr/share/man/man1/zk4sim.1.gz /usr/share/man/man1/zk4update-cli.1.gz) ||
  fail "zk4update-cli does not hold exactly the terminal edition, the simulator, the settings file and their documentation"
# A real deployment edits /etc/zk4update.ini: an upgrade keeps those edits.
dpkg-deb --ctrl-tarfile "$cli_deb" | tar -xO ./conffiles | grep -qx /etc/zk4update.ini ||
  fail "/etc/zk4update.ini is no conffile of zk4update-cli"

packaged=("$cli_deb")
if grep -q '^ZK4_BUILD_APP:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  app_deb=$(ls "$BUILD_DIR"/zk4update_*.deb)
  dpkg-deb --field "$app_deb" Package Version Architecture Depends
  app_depends=$(dpkg-deb --field "$app_deb" Depends)
  # The desktop program: Qt from its links, the terminal edition's package of
  # the same version for the settings file, a Japanese font and Qt's
  # Japanese catalogues.
  for needed in "zk4update-cli (= $version)" libqt6widgets6 fonts-ipafont-gothic qt6-translations-l10n; do
    grep -qF "$needed" <<<"$app_depends" || fail "zk4update does not depend on $needed"
  done
  if files_of "$app_deb" | grep -qE '^/(etc/|usr/bin/zk4(update-cli|sim)$)'; then
    fail "zk4update holds a file of zk4update-cli"
  fi
  packaged+=("$app_deb")
fi
# The packages together hold what the install step put in the staging folder.
diff <(cd "$stage" && find . -type f | sed 's|^\.||' | sort) <(for deb in "${packaged[@]}"; do files_of "$deb"; done | sort)

# The changelog's last entry is of this version: a new version needs its entry.
changelog_version=$(dpkg-deb --fsys-tarfile "$cli_deb" | tar -xO ./usr/share/doc/zk4update-cli/changelog.gz |
  gzip -dc | sed -n '1s/^zk4update (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "resources/linux/changelog's last entry is ${changelog_version:-missing}, the packages are $version"
# The manual pages say what the installed programs' --help says.
bash tests/packaging/man-pages-test.sh "$stage/usr/bin" "${packaged[@]}"
# bash-completion loads each program's completion from the installed tree,
# as it loads it from /usr/share on first use of the command.
for program in zk4update-cli zk4sim; do
  loaded=$(XDG_DATA_DIRS="$stage/usr/share" bash --norc -c \
    'source /usr/share/bash-completion/bash_completion
     if declare -F _comp_load >/dev/null; then _comp_load "$1"; else __load_completion "$1"; fi
     complete -p "$1"' _ "$program" 2>&1) || true
  grep -q -- ' -F _' <<<"$loaded" || fail "bash-completion does not load the completion of $program: $loaded"
done

# lintian, as Debian checks a package: no error and no warning. What it
# only notes (I:) is shown, and accepted for these reasons:
#   binary-has-unneeded-section: CPack strips the programs' symbols and
#     leaves the compiler's .comment section (a few hundred bytes);
#   hardening-no-bindnow, hardening-no-fortify-functions: the programs are
#     built with the project's own flags, the same the suite tests, not with
#     dpkg-buildflags;
#   spelling-error-in-binary: lintian reads every run of letters in the
#     programs as text. "ACK Recieve" is the reader/writer's trace line as
#     the tool has always written it, which logs are read by; the others it
#     finds ("ment", "nam") are pieces of symbol names and of short strings
#     the compiler stores as immediates inside the code, which move with
#     every build, so no list of them can be kept.
accepted_info='^I: [^ ]+: (binary-has-unneeded-section|hardening-no-bindnow|hardening-no-fortify-functions|spelling-error-in-binary) '
lintian_out=$(lintian --fail-on error,warning --display-info "${packaged[@]}" 2>&1) ||
  fail "lintian: $(grep -v 'running with root privileges' <<<"$lintian_out")"
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
echo "lintian: ${lintian_out:-nothing to say}"
unexplained=$(grep -Ev "$accepted_info" <<<"$lintian_out" || true)
[ -z "$unexplained" ] || fail "lintian notes what has no reason here: $unexplained"
echo "Packages: ${packaged[*]}"

windows_zip
