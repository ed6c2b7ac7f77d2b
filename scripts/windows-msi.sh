#!/usr/bin/env bash
# The Windows installer: zk4update-<version>-win64.msi from the desktop
# program and the terminal edition that scripts/windows-gui.sh has just
# built, with wixl (msitools) from packaging/windows/zk4update.wxs.
#   scripts/windows-msi.sh BUILD_DIR
# The files go into BUILD_DIR/msi/stage first (the exes as built, or signed
# there), the MSI into BUILD_DIR/msi. Its version is the build's own
# (ZK4_VERSION_OVERRIDE when the build has one, else the project's).
#
# Signing, when ZK4_SIGN_PFX is set (a PKCS#12 file with the code-signing
# certificate and its key):
#   ZK4_SIGN_PASSWORD_FILE  a file whose first line is the PFX's password
#                           (required with ZK4_SIGN_PFX; the password never
#                           appears on a command line)
#   ZK4_SIGN_CA             the CA certificate(s), PEM, that each signature
#                           is verified against after signing (default the
#                           system's bundle, /etc/ssl/certs/ca-certificates.crt)
# Both exes and then the MSI are signed with osslsigncode (SHA-256), without
# a timestamp: none can be asked for offline.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=$(cd "${1:?usage: scripts/windows-msi.sh BUILD_DIR}" && pwd)
WXS=$ROOT/packaging/windows/zk4update.wxs

fail() {
  echo "windows-msi: $*" >&2
  exit 1
}

version=$(sed -n 's/^ZK4_VERSION_OVERRIDE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$version" ] || version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
# Windows Installer compares major.minor.build, each within its own range.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -gt 255 ] ||
   [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
  fail "version \"$version\" cannot be an MSI version (major and minor up to 255, patch up to 65535)"
fi

# One ProductCode per version, the same at every build of it: a rebuild of
# one version is the same product to Windows, not a second entry in the
# list of installed programs. A name-based UUID (SHA-1, RFC 4122 form) of
# the UpgradeCode and the version.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$WXS")
[ -n "$upgrade_code" ] || fail "no UpgradeCode in $WXS"
h=$(printf 'zk4update MSI %s %s' "$upgrade_code" "$version" | sha1sum | cut -c1-32)
product_code=$(printf '%s-%s-5%s-%02X%s-%s' "${h:0:8}" "${h:8:4}" "${h:13:3}" \
  $(((0x${h:16:2} & 0x3f) | 0x80)) "${h:18:2}" "${h:20:12}" | tr a-f A-F)

MSI_DIR=$BUILD_DIR/msi
STAGE=$MSI_DIR/stage
msi=$MSI_DIR/zk4update-$version-win64.msi
# A run that fails leaves no MSI of this version that looks like its result.
rm -f "$msi" "$msi.tmp"
trap 'rm -f "$msi.tmp" "$STAGE"/*.signed' EXIT
rm -rf --one-file-system "$STAGE"
mkdir -p "$STAGE"
for f in bin/zk4update.exe bin/zk4update-cli.exe bin/qtbase_ja.qm; do
  [ -f "$BUILD_DIR/$f" ] || fail "no $BUILD_DIR/$f (scripts/windows-gui.sh builds it)"
  cp "$BUILD_DIR/$f" "$STAGE/"
done
cp resources/zk4update.ini resources/windows/zk4update.ico "$WXS" "$STAGE/"
# Notepad's own form: a byte-order mark (in the file) and CR LF.
sed -e "s/@ZK4_VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README-ja.txt >"$STAGE/README-ja.txt"

signing=0
if [ -n "${ZK4_SIGN_PFX:-}" ]; then
  signing=1
  [ -f "$ZK4_SIGN_PFX" ] || fail "ZK4_SIGN_PFX: no file $ZK4_SIGN_PFX"
  [ -n "${ZK4_SIGN_PASSWORD_FILE:-}" ] || fail "ZK4_SIGN_PFX needs ZK4_SIGN_PASSWORD_FILE, the file holding its password"
  [ -f "$ZK4_SIGN_PASSWORD_FILE" ] || fail "ZK4_SIGN_PASSWORD_FILE: no file $ZK4_SIGN_PASSWORD_FILE"
  SIGN_CA=${ZK4_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}
  [ -f "$SIGN_CA" ] || fail "ZK4_SIGN_CA: no file $SIGN_CA"
fi
# Signs FILE in place and verifies the signature against the CA.
sign() {
  local f=$1 name
  name=$(basename "${f%.tmp}")
  local log=$MSI_DIR/sign-$name.log
  rm -f "$f.signed"
  if ! osslsigncode sign -pkcs12 "$ZK4_SIGN_PFX" -readpass "$ZK4_SIGN_PASSWORD_FILE" -h sha256 \
       -n "ZK4ファームウェアアップデートツール" -in "$f" -out "$f.signed" >"$log" 2>&1; then
    rm -f "$f.signed"
    cat "$log" >&2
    fail "signing $name failed"
  fi
  mv "$f.signed" "$f"
  if ! osslsigncode verify -CAfile "$SIGN_CA" -in "$f" >>"$log" 2>&1; then
    cat "$log" >&2
    fail "the signature of $name does not verify against $SIGN_CA"
  fi
  echo "signed and verified: $name ($(sed -n 's/^\s*Subject: //p' "$log" | head -n1))"
}
if [ "$signing" = 1 ]; then
  sign "$STAGE/zk4update.exe"
  sign "$STAGE/zk4update-cli.exe"
fi

# wixl reads the sources relative to the .wxs: everything is in the stage.
(cd "$STAGE" && wixl -a x64 -o "$msi.tmp" \
  -D Version="$version" -D ProductCode="$product_code" \
  -D DesktopExe=zk4update.exe -D CliExe=zk4update-cli.exe -D QtJaQm=qtbase_ja.qm \
  -D ReadmeJa=README-ja.txt -D DeploymentIni=zk4update.ini -D Icon=zk4update.ico \
  zk4update.wxs) || { rm -f "$msi.tmp"; fail "wixl failed"; }

# What wixl cannot write. The database's code page first (932), then the
# Japanese texts (japanese.sql), then the deployment file's component:
# 64-bit (256), permanent (16: a removal leaves it), never overwrite (128:
# an upgrade keeps the file that is there).
printf '\r\n\r\n932\t_ForceCodepage\r\n' >"$MSI_DIR/_ForceCodepage.idt"
msibuild "$msi.tmp" -i "$MSI_DIR/_ForceCodepage.idt"
while IFS= read -r query; do
  case $query in '' | --*) continue ;; esac
  msibuild "$msi.tmp" -q "$query" || fail "msibuild: $query"
done <packaging/windows/japanese.sql
msibuild "$msi.tmp" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'cmpDeploymentIni'"
rm -f "$STAGE"/.gsf-save-* "$MSI_DIR"/.gsf-save-*
[ "$signing" = 0 ] || sign "$msi.tmp"
mv "$msi.tmp" "$msi"
echo "$msi: $(du -h "$msi" | cut -f1), version $version, ProductCode {$product_code}$([ "$signing" = 1 ] && echo ", signed")"
