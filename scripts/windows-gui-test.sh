#!/usr/bin/env bash
# The desktop program on Windows and its installer, as CI checks them, in
# one Wine prefix (the build folder's), on Xvfb with openbox, against the
# simulated reader/writer through Wine's COM1:
#   1. builds zk4update.exe, zk4update-cli.exe and the MSI twice
#      (scripts/windows-gui.sh): first of a version above the project's, for
#      the upgrade, then of the project's version, signed with a CA and a
#      certificate made here, each signature verified against that CA and
#      refused against another, a wrong password failing the build with no
#      MSI; checks both MSIs' tables
#      (scripts/windows-msi-check.sh);
#   2. installs the MSI silently (msiexec /i /qn) and checks the installed
#      files, the settings file in ProgramData, the Start-menu shortcut and
#      the entry in the installed-programs list;
#   3. runs one update with the installed desktop program (the window ends
#      OK, the record under %APPDATA% has its row with OK, the simulator's
#      flash holds the built-in image), then the installed zk4update-cli.exe
#      once: --version, then an update;
#   4. changes the settings file, upgrades to the higher version silently:
#      the installed exes carry it, the changed settings file is kept, the
#      list holds the new entry alone;
#   5. removes it silently (msiexec /x /qn): the program files, the shortcut
#      and the entry are gone, the user's record and the site's settings
#      file are kept.
#
# Qt for Windows takes the better part of an hour to build, so this stage
# does not build it: without the Qt cache (~/.cache/zk4update/qt-mingw, or
# ZK4_QT_MINGW) and without the Qt archive of the pinned SHA-256
# (scripts/qt-mingw-archive.sh, ZK4_QT_ARCHIVE) it says SKIPPED and how to
# fill the cache, and does not pass.
# Exit status: 0 passed, 1 failed, 77 skipped.
#   scripts/windows-gui-test.sh
# ZK4_SCREENSHOTS_DIR: when set, the installed program's windows are saved
# there (docs/screenshots/windows/ takes them).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
QT_PREFIX=${ZK4_QT_MINGW:-${ZK4_CACHE:-$HOME/.cache/zk4update}/qt-mingw}
QT_STAMP=$QT_PREFIX/.zk4-qt-complete
BUILD_DIR=${WIN_GUI_BUILD_DIR:-build-win-gui}
start=$SECONDS
# shellcheck source=qt-mingw-archive.sh
source scripts/qt-mingw-archive.sh

if [ ! -f "$QT_STAMP" ] && ! why=$(qt_archive_usable); then
  echo "Windows desktop program: SKIPPED: no Qt for Windows in $QT_PREFIX. $why."
  echo "  Fill the cache once on this machine (about an hour): scripts/windows-gui.sh"
  echo "Windows desktop program: SKIPPED (not tested)"
  exit 77
fi

# The stage's own output, also from a step whose output goes to its log.
exec 3>&1
timed() { # NAME COMMAND...: runs it and says how long it took
  local name=$1 t=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "--- $name: $((SECONDS - t)) s" >&3
  return "$rc"
}
fail() {
  echo "Windows desktop program: FAILED: $*" >&2
  exit 1
}
pass() { echo "  ok: $*"; }

version=$(sed -n 's/^project(zk4update VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$version"
higher=$major.$minor.$((patch + 1))
mkdir -p "$BUILD_DIR"
OUT=$(cd "$BUILD_DIR" && pwd)/msi-test
rm -rf --one-file-system "$OUT"
mkdir -p "$OUT"

# --- 1. The builds, the signatures, the tables ---------------------------------
# The higher version first, so that the build folder ends at the project's.
timed "build $higher" env ZK4_VERSION_OVERRIDE="$higher" WIN_GUI_BUILD_DIR="$BUILD_DIR" \
  bash scripts/windows-gui.sh >"$OUT/build-$higher.log" 2>&1 || { tail -n 30 "$OUT/build-$higher.log" >&2; fail "the build of $higher"; }
msi_higher=$OUT/zk4update-$higher-win64.msi
cp "$BUILD_DIR/msi/zk4update-$higher-win64.msi" "$msi_higher"

# A CA and a code-signing certificate of its own, the PFX's password in a
# file (never on a command line); a second CA that must not accept them.
keys=$OUT/signing
mkdir -p "$keys"
(
  cd "$keys"
  umask 077
  openssl rand -hex 16 >password
  for ca in ca other-ca; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 2 -subj "/CN=ZK4 test $ca" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  done
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=ZK4 test signer/O=ZK4" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem 2>/dev/null
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.pfx
)
timed "build $version, signed" env ZK4_SIGN_PFX="$keys/signer.pfx" ZK4_SIGN_PASSWORD_FILE="$keys/password" \
  ZK4_SIGN_CA="$keys/ca.pem" WIN_GUI_BUILD_DIR="$BUILD_DIR" \
  bash scripts/windows-gui.sh >"$OUT/build-$version.log" 2>&1 || { tail -n 30 "$OUT/build-$version.log" >&2; fail "the signed build of $version"; }
msi=$OUT/zk4update-$version-win64.msi
cp "$BUILD_DIR/msi/zk4update-$version-win64.msi" "$msi"
grep '^signed and verified' "$OUT/build-$version.log" | sed 's/^/  ok: /'
for f in "$BUILD_DIR/msi/stage/zk4update.exe" "$BUILD_DIR/msi/stage/zk4update-cli.exe" "$msi"; do
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$f" >"$OUT/verify.log" 2>&1 || fail "$(basename "$f") does not verify against its CA"
  if osslsigncode verify -CAfile "$keys/other-ca.pem" -in "$f" >"$OUT/verify-other.log" 2>&1; then
    fail "$(basename "$f")'s signature verifies against a CA that did not issue it"
  fi
done
pass "each signature verifies against the test CA and is refused against another"
if grep -rqF "$(cat "$keys/password")" "$OUT"/build-*.log "$BUILD_DIR"/msi/*.log; then
  fail "the PFX's password appears in the build's output"
fi
if osslsigncode verify -in "$msi_higher" >/dev/null 2>&1; then fail "the unsigned MSI has a signature"; fi
# A wrong password: a clear failure and no MSI (in a build folder of its
# own that holds the same programs, so the real one keeps its MSI).
fake=$OUT/wrong-password
mkdir -p "$fake/bin"
grep '^CMAKE_PROJECT_VERSION:' "$BUILD_DIR/CMakeCache.txt" >"$fake/CMakeCache.txt"
cp "$BUILD_DIR"/bin/{zk4update.exe,zk4update-cli.exe,qtbase_ja.qm} "$fake/bin/"
echo "not-the-password" >"$keys/wrong-password"
if ZK4_SIGN_PFX="$keys/signer.pfx" ZK4_SIGN_PASSWORD_FILE="$keys/wrong-password" ZK4_SIGN_CA="$keys/ca.pem" \
   bash scripts/windows-msi.sh "$fake" >"$fake.log" 2>&1; then
  fail "signing with a wrong password succeeded"
fi
grep -q 'windows-msi: signing zk4update.exe failed' "$fake.log" || fail "a wrong password does not say that signing failed: $(tail -n 3 "$fake.log")"
[ -z "$(ls "$fake"/msi/*.msi 2>/dev/null)" ] || fail "signing with a wrong password left an MSI"
rm -rf --one-file-system "$fake"
pass "a wrong PFX password fails the build with \"signing zk4update.exe failed\" and leaves no MSI"
bash scripts/windows-msi-check.sh "$msi" "$version" || fail "the tables of $(basename "$msi")"
bash scripts/windows-msi-check.sh "$msi_higher" "$higher" || fail "the tables of $(basename "$msi_higher")"

# --- 2. The silent install -------------------------------------------------------
bash scripts/install-packages.sh --no-recommends xvfb xauth openbox fonts-ipafont-gothic fonts-ipafont-mincho
[ -x "${ZK4SIM:-build/bin/zk4sim}" ] || bash scripts/build.sh zk4sim
# shellcheck source=../tools/wine-desktop.sh
source tools/wine-desktop.sh
timed "Wine prefix" wine_desktop_setup "$BUILD_DIR"
win() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
drive_c=$WINEPREFIX/drive_c
INSTALLED="$drive_c/Program Files/zk4update"
DATA_INI="$drive_c/ProgramData/zk4update/zk4update.ini"
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Wine puts an all-users shortcut into the user's Start menu (its msi takes
# ProgramMenuFolder from the user's folders whatever ALLUSERS says); Windows
# puts it into ProgramData's. Either place counts.
shortcuts() {
  find "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$WGUI_APPDATA/Microsoft/Windows/Start Menu/Programs" -maxdepth 1 -name '*.lnk' 2>/dev/null || true
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
code=$(product_code "$msi") code_higher=$(product_code "$msi_higher")
# The entry in the installed-programs list, as the registry holds it
# (exported by Wine's reg as UTF-16; printed as UTF-8).
entry() {
  rm -f "$OUT/entry.reg"
  wine reg export "$UNINSTALL\\$1" "$(winepath -w "$OUT/entry.reg" 2>/dev/null)" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$OUT/entry.reg" | tr -d '\r'
}
msiexec() { # /i or /x, the MSI: silent, with a log
  local log=$OUT/msiexec-$(basename "$2" .msi)-${1#/}.log
  local rc=0
  wine msiexec "$1" "$(winepath -w "$2" 2>/dev/null)" /qn /l*v "$(winepath -w "$log" 2>/dev/null)" </dev/null >/dev/null 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 20 "$log" >&2 2>/dev/null || true
    fail "msiexec $1 $(basename "$2") ended with $rc"
  fi
  wineserver -w
}
# A run stopped half-way leaves this prefix with an install in it: gone first.
for c in "$code" "$code_higher"; do
  if [ -n "$(entry "$c")" ]; then wine msiexec /x "$c" /qn </dev/null >/dev/null 2>&1 || true; fi
done
wineserver -w
rm -rf --one-file-system "$INSTALLED" "$drive_c/ProgramData/zk4update" "$WGUI_APPDATA/zk4update"
[ -z "$(shortcuts)" ] || fail "a shortcut is left from before: $(shortcuts)"

timed "install $version" msiexec /i "$msi"
for f in zk4update.exe zk4update-cli.exe qtbase_ja.qm README-ja.txt; do
  cmp -s "$INSTALLED/$f" "$BUILD_DIR/msi/stage/$f" || fail "$f is not installed as built into Program Files\\zk4update"
done
[ "$(ls "$INSTALLED" | wc -l)" -eq 4 ] || fail "Program Files\\zk4update holds more than the four files: $(ls "$INSTALLED" | tr '\n' ' ')"
cmp -s "$DATA_INI" resources/zk4update.ini || fail "no default settings file in ProgramData\\zk4update"
# The README as Notepad shows Japanese: a byte-order mark and CR LF.
readme=$INSTALLED/README-ja.txt
[ "$(head -c3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README-ja.txt has no byte-order mark"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README-ja.txt's lines do not end in CR LF"
for text in "ZK4ファームウェアアップデートツール $version" '%ProgramData%\zk4update\zk4update.ini' '%APPDATA%\zk4update\zk4update-record.csv'; do
  grep -qF "$text" "$readme" || fail "README-ja.txt does not say $text"
done
pass "the programs, Qt's Japanese texts and README-ja.txt in Program Files\\zk4update, no settings file beside them; the settings file in ProgramData\\zk4update"
lnk=$(shortcuts)
[ "$(basename "$lnk")" = "ZK4ファームウェアアップデートツール.lnk" ] || fail "the Start-menu shortcut is not there: \"$lnk\""
# A .lnk names its target in the Windows form; Wine writes it as UTF-16.
grep -qaF 'zk4update\zk4update.exe' <(strings -a "$lnk"; strings -a -el "$lnk") || fail "the shortcut does not lead to zk4update.exe"
pass "Start-menu shortcut: $(basename "$lnk")"
e=$(entry "$code")
for line in '"DisplayName"="ZK4ファームウェアアップデートツール"' "\"DisplayVersion\"=\"$version\"" '"Publisher"="ZK4"' \
            "\"UninstallString\"=hex(2):"; do
  grep -qF "$line" <<<"$e" || fail "the installed-programs entry lacks $line: $e"
done
icon=$(win reg query 'HKLM\Software\Classes\Installer\Products' /s /v ProductIcon | sed -n 's/.*REG_SZ *//p' | grep -F "$code" || true)
[ -n "$icon" ] && [ -f "$(winepath -u "$icon" 2>/dev/null)" ] || fail "the entry has no icon: \"$icon\""
pass "installed-programs entry: $(grep -F '"DisplayName"' <<<"$e"), $version, publisher ZK4, icon $icon"
# Nothing of Wine's menu builder in this machine's home folder.
if ls "$HOME"/.local/share/applications/wine*/Programs/*ZK4* >/dev/null 2>&1; then
  fail "Wine's menu builder wrote a desktop entry into $HOME/.local/share/applications"
fi

# --- 3. The installed programs update the simulated reader/writer -----------------
WGUI_EXE='C:\Program Files\zk4update\zk4update.exe'
RUNS=$OUT/runs
timed "update with the installed desktop program" wine_desktop_run installed "$RUNS"
dir=$RUNS/installed
show() {
  for f in app-out.txt app-err sim-err record.csv; do
    [ -s "$dir/$f" ] && { echo "--- $f" >&2; tail -n 30 "$dir/$f" >&2; }
  done
}
[ "$RUN_RC" -eq 0 ] || { show; fail "the installed program ended with $RUN_RC, not 0 (OK)"; }
grep -q '^zk4update pilot: result OK' "$dir/app-out.txt" || { show; fail "the pilot did not see the OK result"; }
grep -qxF "zk4update pilot: version box: ZK4Update   Version $version" "$dir/app-out.txt" ||
  fail "the version box does not say \"ZK4Update   Version $version\": $(grep 'version box' "$dir/app-out.txt")"
grep -qxF "zk4update pilot: Qt's Cancel button: キャンセル" "$dir/app-out.txt" ||
  fail "Qt's own texts are not Japanese: $(grep "Cancel button" "$dir/app-out.txt")"
[ -f "$dir/record.csv" ] || fail "no update record at $WGUI_RECORD"
rows=$(tail -n +2 "$dir/record.csv" | grep -c . || true)
[ "$rows" -eq 1 ] || fail "the update record holds $rows rows, not 1"
tail -n 1 "$dir/record.csv" | grep -q ',OK,' || fail "the record's row is not OK: $(tail -n 1 "$dir/record.csv")"
# What the update writes: the built-in image up to the top 16 KB, which the
# update leaves alone.
image=$BUILD_DIR/firmware/HexData1.bin
[ -f "$image" ] || fail "no built-in image at $image"
cmp -n $((262144 - 16384)) "$image" "$dir/flash.bin" >/dev/null || fail "the simulator's flash differs from the built-in image"
pass "the installed desktop program updated the reader/writer: OK on screen, in the record and in the flash ($RUN_SECONDS s under Wine)"
if [ -n "${ZK4_SCREENSHOTS_DIR:-}" ]; then
  mkdir -p "$ZK4_SCREENSHOTS_DIR"
  cp "$dir/shots/main-window.png" "$ZK4_SCREENSHOTS_DIR/installed-main-window.png"
  cp "$dir/shots/result-ok.png" "$ZK4_SCREENSHOTS_DIR/installed-result-ok.png"
fi

CLI='C:\Program Files\zk4update\zk4update-cli.exe'
[ "$(win "$CLI" --version)" = "zk4update-cli $version" ] || fail "zk4update-cli.exe --version says \"$(win "$CLI" --version)\""
mkdir -p "$RUNS/cli"
wine_sim_start "$RUNS/cli"
set +e
t=$SECONDS
# Without --config and ZK4_CONFIG, and with nothing beside it, the installed
# program reads the settings file in ProgramData.
(unset ZK4_CONFIG; wine "$CLI" --port COM1 --yes 8>&- </dev/null >"$RUNS/cli/out" 2>"$RUNS/cli/err")
cli_rc=$?
set -e
wine_sim_stop
[ "$cli_rc" -eq 0 ] || { tail -n 20 "$RUNS/cli/out" "$RUNS/cli/err" >&2; fail "the installed zk4update-cli.exe ended with $cli_rc, not 0 (OK)"; }
cmp -n $((262144 - 16384)) "$image" "$RUNS/cli/flash.bin" >/dev/null || fail "after zk4update-cli.exe the simulator's flash differs from the built-in image"
[ "$(tail -n +2 "$WGUI_RECORD" | grep -c ',OK,')" -eq 2 ] || fail "the record does not hold the two OK rows of both programs"
pass "the installed zk4update-cli.exe: \"zk4update-cli $version\", and an update ended OK ($((SECONDS - t)) s under Wine)"

# --- 4. The upgrade keeps the site's settings --------------------------------------
printf '; changed by this site\r\n' >>"$DATA_INI"
cp "$DATA_INI" "$OUT/site.ini"
timed "upgrade to $higher" msiexec /i "$msi_higher"
for f in zk4update.exe zk4update-cli.exe; do
  got=$(strings -el "$INSTALLED/$f" | grep -A1 -xF FileVersion | tail -n 1)
  [ "$got" = "$higher" ] || fail "after the upgrade $f carries version \"$got\", not $higher"
done
[ "$(win "$CLI" --version)" = "zk4update-cli $higher" ] || fail "after the upgrade zk4update-cli.exe --version says \"$(win "$CLI" --version)\""
cmp -s "$DATA_INI" "$OUT/site.ini" || fail "the upgrade replaced the site's settings file"
[ -z "$(entry "$code")" ] || fail "the entry of $version is still in the list after the upgrade"
grep -qF "\"DisplayVersion\"=\"$higher\"" <<<"$(entry "$code_higher")" || fail "no entry of $higher after the upgrade"
[ "$(shortcuts | wc -l)" -eq 1 ] || fail "after the upgrade the Start menu holds: $(shortcuts)"
pass "upgraded in place to $higher: both exes carry $higher, the site's settings file is kept, one entry, one shortcut"

# An older MSI over the newer version: refused, and nothing changes.
set +e
wine msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn </dev/null >/dev/null 2>&1
rc=$?
set -e
wineserver -w
[ "$rc" -ne 0 ] || fail "the MSI of $version installed over $higher"
got=$(strings -el "$INSTALLED/zk4update.exe" | grep -A1 -xF FileVersion | tail -n 1)
[ "$got" = "$higher" ] && [ -n "$(entry "$code_higher")" ] && [ -z "$(entry "$code")" ] ||
  fail "the refused MSI of $version changed the installed $higher"
pass "the MSI of $version refuses to install over $higher (msiexec status $rc) and leaves it as it was"

# --- 5. The removal ------------------------------------------------------------------
timed "remove" msiexec /x "$msi_higher"
[ ! -e "$INSTALLED" ] || fail "Program Files\\zk4update is still there: $(ls "$INSTALLED")"
[ -z "$(shortcuts)" ] || fail "the shortcut is still there: $(shortcuts)"
[ -z "$(entry "$code_higher")" ] || fail "the installed-programs entry is still there"
cmp -s "$DATA_INI" "$OUT/site.ini" || fail "the removal took the site's settings file"
[ "$(tail -n +2 "$WGUI_RECORD" | grep -c ',OK,')" -eq 2 ] || fail "the removal took the user's update record"
pass "removed: the program files, the shortcut and the entry are gone; the user's record and the site's settings file are kept"
wineserver -k 2>/dev/null || true

echo "Windows desktop program: built, signed, installed, updated the reader/writer with both installed programs, upgraded and removed under Wine ($((SECONDS - start)) s in all)"
