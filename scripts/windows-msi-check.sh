#!/usr/bin/env bash
# What an MSI made by scripts/windows-msi.sh holds, read back from its
# tables with msiinfo (msitools): the files and where they go, the
# Start-menu shortcut, the upgrade table, the settings file's component
# flags, the version, the product's texts and the code page they are in.
#   scripts/windows-msi-check.sh MSI VERSION
# Prints one line per check that failed and ends with status 1 if any did.
set -euo pipefail
cd "$(dirname "$0")/.."
msi=$(realpath "$1") version=$2
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' packaging/windows/zk4update.wxs)
failures=0
bad() {
  echo "windows-msi-check: $(basename "$msi"): $*" >&2
  failures=$((failures + 1))
}
# A table's rows, without its three header lines, tab-separated.
rows() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
# One column (1-based) of the row whose first column is KEY.
cell() { rows "$1" | awk -F'\t' -v k="$2" -v c="$3" '$1 == k { print $c }'; }

# Files: exactly these, the programs and their companions under Program
# Files, the settings file under ProgramData, and nothing beside the exe
# that a site would have to edit.
files=$(rows File | awk -F'\t' '{ print $3 " " $2 }' | sort)
expected=$(printf '%s\n' "README-ja.txt cmpReadme" "qtbase_ja.qm cmpQtJa" "zk4update-cli.exe cmpCliExe" \
  "zk4update.exe cmpDesktopExe" "zk4update.ini cmpDeploymentIni" | sort)
[ "$files" = "$expected" ] || bad "the files are not the expected five: $(echo $files)"
for c in cmpDesktopExe cmpCliExe cmpQtJa cmpReadme; do
  [ "$(cell Component $c 3)" = INSTALLDIR ] || bad "$c does not go to INSTALLDIR"
done
[ "$(cell Directory INSTALLDIR 2) $(cell Directory INSTALLDIR 3)" = "ProgramFiles64Folder zk4update" ] ||
  bad "INSTALLDIR is not Program Files\\zk4update"
[ "$(cell Component cmpDeploymentIni 3)" = DATADIR ] || bad "the settings file does not go to DATADIR"
[ "$(cell Directory DATADIR 2) $(cell Directory DATADIR 3)" = "CommonAppDataFolder zk4update" ] ||
  bad "DATADIR is not ProgramData\\zk4update"

# The settings file's component: 64-bit, permanent, never overwritten.
attributes=$(cell Component cmpDeploymentIni 4)
for flag in 16:permanent 128:never-overwrite 256:64-bit; do
  [ $((attributes & ${flag%%:*})) -ne 0 ] || bad "the settings file's component is not ${flag#*:} (Attributes $attributes)"
done
# Every other component is 64-bit and neither permanent nor never-overwrite.
rows Component | awk -F'\t' '{ print $1, $4 }' | while read -r id attr; do
  [ "$id" = cmpDeploymentIni ] && continue
  if [ $((attr & 256)) -eq 0 ] || [ $((attr & 144)) -ne 0 ]; then
    echo "windows-msi-check: $(basename "$msi"): component $id has Attributes $attr" >&2
    exit 1
  fi
done || failures=$((failures + 1))

# The Start-menu shortcut to the desktop program, with its icon.
shortcut=$(rows Shortcut)
[ "$(wc -l <<<"$shortcut")" -eq 1 ] || bad "not exactly one shortcut"
field() { awk -F'\t' -v c="$1" '{ print $c }' <<<"$shortcut"; }
sdir=$(field 2) sname=$(field 3) starget=$(field 5) sicon=$(field 9)
[ "$sdir" = ProgramMenuFolder ] || bad "the shortcut is not in the Start menu: $sdir"
[ "$sname" = "ZK4ファームウェアアップデートツール" ] || bad "the shortcut's name is \"$sname\""
[ "$starget" = "[#filDesktopExe]" ] || bad "the shortcut leads to $starget"
[ "$sicon" = zk4update.ico ] || bad "the shortcut's icon is \"$sicon\""
# (msiinfo writes a table's binary cells as files in the current folder.)
icons=$(tmp=$(mktemp -d) && cd "$tmp" && msiinfo export "$msi" Icon | tr -d '\r' | tail -n +4; rm -rf --one-file-system "$tmp")
grep -q '^zk4update.ico' <<<"$icons" || bad "no icon zk4update.ico"

# The product: its version, fixed UpgradeCode, per-machine, the list entry's
# icon and publisher, and the Japanese name in the Japanese code page.
[ "$(cell Property ProductVersion 2)" = "$version" ] || bad "ProductVersion is $(cell Property ProductVersion 2), not $version"
[ "$(cell Property UpgradeCode 2)" = "{$upgrade_code}" ] || bad "UpgradeCode is $(cell Property UpgradeCode 2)"
[ "$(cell Property ALLUSERS 2)" = 1 ] || bad "not a per-machine install (ALLUSERS)"
[ "$(cell Property ARPPRODUCTICON 2)" = zk4update.ico ] || bad "no icon for the installed-programs list"
[ "$(cell Property Manufacturer 2)" = ZK4 ] || bad "the publisher is not ZK4"
[ "$(cell Property ProductName 2)" = "ZK4ファームウェアアップデートツール" ] || bad "ProductName is \"$(cell Property ProductName 2)\""
msiinfo export "$msi" _ForceCodepage | tr -d '\r' | grep -q $'^932\t_ForceCodepage$' || bad "the database's code page is not 932"

# Upgrades: an older version of the same UpgradeCode is found and removed,
# a newer one is found and refuses the install.
upgrade=$(rows Upgrade)
grep -qx "{$upgrade_code}"$'\t\t'"$version"$'\t\t1\t\tWIX_UPGRADE_DETECTED' <<<"$upgrade" ||
  bad "the upgrade table does not find older versions: $upgrade"
grep -qx "{$upgrade_code}"$'\t'"$version"$'\t\t\t2\t\tWIX_DOWNGRADE_DETECTED' <<<"$upgrade" ||
  bad "the upgrade table does not find newer versions: $upgrade"
rows LaunchCondition | grep -q '^NOT WIX_DOWNGRADE_DETECTED' || bad "a newer installed version does not stop the install"
rows InstallExecuteSequence | grep -q '^RemoveExistingProducts' || bad "the older version is not removed"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "windows-msi-check: $(basename "$msi"): $(rows File | wc -l) files, the shortcut, the upgrade table, the settings file's flags ($attributes): OK"
