#!/usr/bin/env bash
# Tries the Windows installer under wine as a user would, in a wine prefix of
# its own made afresh (build/windows/msi-prefix):
#
#   packaging/windows/msi_test.sh PACKAGE.msi EXPECTED_SRC_FOLDER
#
# EXPECTED_SRC_FOLDER holds what the Linux converter made of examples/docs.
# Installs without questions and checks the files, the Start-menu shortcut,
# the entry in the installed programs list, the PATH entry, and that the
# installed converter converts examples/docs to the same bytes; upgrades to a
# later version built from the same files and checks that one installation
# is left; refuses the older one again; uninstalls and checks that nothing of
# the program is left but the user's settings.ini; installs once more without
# the PATH entry.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: packaging/windows/msi_test.sh PACKAGE.msi EXPECTED_SRC_FOLDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
msi=$(realpath "$1")
expected=$(realpath "$2")

export WINEPREFIX="$root/build/windows/msi-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers; no menu entries on this machine for the
# shortcuts made in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
# msiexec's logs, kept for a look after a failure.
logs="$root/build/windows/msi-logs"
rm -rf "$logs"
mkdir -p "$logs"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  cp "$work"/*.log "$logs"/ 2>/dev/null || true
  echo "msi_test: $* (msiexec's logs: $logs)" >&2
  exit 1
}
ok() { echo "ok: $*"; }

windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# The data of registry value NAME of KEY, empty where there is none.
reg_value() {  # KEY NAME
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
# The entries of the user's PATH, one a line, empty ones left out.
user_path() { reg_value 'HKCU\Environment' PATH | tr ';' '\n' | sed '/^$/d'; }
msiexec() {  # LOG ARGUMENTS...: the exit status is msiexec's
  local log=$1
  shift
  wine msiexec "$@" /qn /l*v "$(windows_path "$work/$log")" </dev/null >/dev/null 2>&1
}
version_of() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p'; }
code_of() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
uninstall_key() { echo "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
machine_uninstall_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
# The installed programs list shows a per-user product from one of the two
# hives (wine writes it under HKLM); either way there is one key.
arp_key() {  # PRODUCT_CODE: the key that lists it, empty where none does
  local key
  for key in "$(uninstall_key "$1")" "$(machine_uninstall_key "$1")"; do
    if reg_key_exists "$key"; then
      echo "$key"
      return
    fi
  done
}

version=$(version_of "$msi")
code=$(code_of "$msi")
[ -n "$version" ] && [ -n "$code" ] || fail "$msi has no ProductVersion or ProductCode"
IFS=. read -r major minor patch <<<"$version"
next_version="$major.$minor.$((patch + 1))"

# The later version: the same files under the next version number.
msiextract -C "$work/stage" "$msi" >/dev/null
next_msi="$work/orvenna-$next_version-windows-x64.msi"
"$here/build-msi" "$work/stage/Programs/Orvenna" "$next_version" "$next_msi" >/dev/null
next_code=$(code_of "$next_msi")
[ "$next_code" != "$code" ] || fail "versions $version and $next_version have one product code"
again_msi="$work/again.msi"
"$here/build-msi" "$work/stage/Programs/Orvenna" "$version" "$again_msi" >/dev/null
[ "$(code_of "$again_msi")" = "$code" ] ||
  fail "two builds of version $version have different product codes"

rm -rf "$WINEPREFIX"
started=$SECONDS
wine wineboot --init </dev/null >/dev/null 2>&1
# Windows without a screen (wine's null display driver), from the next start
# of the prefix's server on.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w
echo "msi_test: a fresh wine prefix in $((SECONDS - started)) s"
local_w=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
appdata_w=$(wine cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')
install_w="$local_w\\Programs\\Orvenna\\"
install=$(unix_path "$install_w")
shortcut="$(unix_path "$appdata_w")/Microsoft/Windows/Start Menu/Programs/Orvenna.lnk"
settings="$(unix_path "$local_w")/orvenna/settings.ini"
# The user's PATH holds a folder of its own, which must stay.
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\Tools' /f </dev/null >/dev/null 2>&1

# --- Installation, without a question.
msiexec install.log /i "$(windows_path "$msi")" || fail "msiexec /i $msi /qn failed"
installed=$(cd "$install" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$installed" = "./LICENSES.txt ./README.txt ./orvenna-convert.exe ./orvenna.exe " ] ||
  fail "$install_w holds: $installed"
for file in orvenna.exe orvenna-convert.exe README.txt LICENSES.txt; do
  cmp -s "$install/$file" "$work/stage/Programs/Orvenna/$file" || fail "$install_w$file differs from the package's"
done
ok "msiexec /i /qn installed the programs and their texts in $install_w"

[ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
# A shell link holds its target and icon as UTF-16 text.
strings -el "$shortcut" | grep -qxF "${install_w}orvenna.exe" ||
  strings "$shortcut" | grep -qxF "${install_w}orvenna.exe" ||
  fail "the shortcut does not lead to ${install_w}orvenna.exe"
icon_w=$(strings -el "$shortcut" | grep -io '[a-z]:\\.*\.ico$' | head -1)
[ -n "$icon_w" ] && [ -s "$(unix_path "$icon_w")" ] || fail "the shortcut has no icon file ($icon_w)"
ok "Start-menu shortcut Orvenna to ${install_w}orvenna.exe with icon $icon_w"

arp=$(arp_key "$code")
[ -n "$arp" ] || fail "no entry for $code in the installed programs list"
for pair in "DisplayName=Orvenna" "DisplayVersion=$version" "Publisher=The Orvenna developers"; do
  [ "$(reg_value "$arp" "${pair%%=*}")" = "${pair#*=}" ] ||
    fail "$arp: ${pair%%=*} is '$(reg_value "$arp" "${pair%%=*}")', not '${pair#*=}'"
done
# The list takes an installed product's icon from its registration.
product_icon=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' |
  grep -F "$code" | sed -n 's/^ *ProductIcon *REG_SZ *//p' | head -1 || true)
[ -n "$product_icon" ] && [ -s "$(unix_path "$product_icon")" ] ||
  fail "no icon registered for the installed programs list ($product_icon)"
ok "installed programs list: Orvenna $version, The Orvenna developers, icon $product_icon"

[ "$(user_path | tr '\n' ' ')" = "C:\\Tools $install_w " ] ||
  fail "the user's PATH is '$(reg_value 'HKCU\Environment' PATH)'"
# A new console finds the converter by its name.
[ "$(wine cmd /c 'orvenna-convert --version' </dev/null 2>/dev/null | tr -d '\r')" = \
  "orvenna-convert $version" ] || fail "orvenna-convert is not found on the PATH of a new console"
ok "the user's PATH ends with $install_w; orvenna-convert --version in a new console"

mkdir "$work/src"
wine "${install_w}orvenna-convert.exe" -q "$(windows_path "$root/examples/docs")" \
  "$(windows_path "$work/src")" </dev/null || fail "the installed converter failed on examples/docs"
diff -r "$expected" "$work/src" >&2 || fail "the installed converter's SRC files differ from Linux's"
ok "the installed converter turns examples/docs into the same $(ls "$work/src" | wc -l) SRC files as on Linux"

# The installed window keeps its settings in the user's folder, not beside
# itself, though it could write there: started without a display, and its
# session ended (as at logging off, which it answers by saving the folders
# and closing), it saves them in %LOCALAPPDATA%\orvenna. The end is asked
# for again until the window is there to answer it.
wine "${install_w}orvenna.exe" </dev/null >/dev/null 2>&1 &
window=$!
for _ in $(seq 60); do
  sleep 1
  wine wineboot --end-session </dev/null >/dev/null 2>&1
  kill -0 $window 2>/dev/null || break
done
if kill -0 $window 2>/dev/null; then
  kill $window
  fail "the installed orvenna.exe did not end with the session"
fi
wait $window || fail "the installed orvenna.exe ended with status $? at the end of the session"
[ -f "$settings" ] || fail "the installed orvenna.exe saved no $settings"
[ ! -e "$install/settings.ini" ] || fail "the installed orvenna.exe saved settings.ini beside itself"
ok "the installed window saves its settings in %LOCALAPPDATA%\\orvenna, not beside itself"
cp "$settings" "$work/settings.ini"

# --- A later version replaces this one.
msiexec upgrade.log /i "$(windows_path "$next_msi")" || fail "the upgrade to $next_version failed"
[ -z "$(arp_key "$code")" ] || fail "after the upgrade, $version is still listed"
arp=$(arp_key "$next_code")
[ -n "$arp" ] && [ "$(reg_value "$arp" DisplayVersion)" = "$next_version" ] ||
  fail "after the upgrade, $next_version is not listed"
[ "$(cd "$install" && find . -mindepth 1 | sort | tr '\n' ' ')" = "$installed" ] ||
  fail "after the upgrade $install_w holds: $(ls "$install")"
[ "$(user_path | grep -cxF "$install_w")" -eq 1 ] ||
  fail "after the upgrade the user's PATH is '$(reg_value 'HKCU\Environment' PATH)'"
ok "upgraded in place to $next_version: one entry in the list, one PATH entry, the same files"

# --- The older version again is refused, for the reason the package gives,
# and changes nothing. (Under /qn wine logs that the launch condition failed,
# not its message.)
set +e
msiexec downgrade.log /i "$(windows_path "$msi")"
refused=$?
set -e
[ $refused -ne 0 ] || fail "installing $version over $next_version succeeded"
grep -aq "WIX_DOWNGRADE_DETECTED = $next_code" "$work/downgrade.log" ||
  fail "the refused downgrade did not find $next_version installed"
msiinfo export "$msi" LaunchCondition | tr -d '\r' |
  grep -qx $'NOT WIX_DOWNGRADE_DETECTED\tA newer version of Orvenna is installed already.*' ||
  fail "the package has no message for a refused downgrade"
[ -z "$(arp_key "$code")" ] && [ -n "$(arp_key "$next_code")" ] && [ -f "$install/orvenna.exe" ] ||
  fail "the refused downgrade changed the installation"
ok "installing $version over $next_version is refused (msiexec failed, $refused): A newer version of Orvenna is installed already"

# --- Uninstallation leaves nothing of the program, and the user's settings.
msiexec uninstall.log /x "$(windows_path "$next_msi")" || fail "msiexec /x failed"
[ ! -e "$install" ] || fail "after msiexec /x, $install_w holds: $(ls -A "$install")"
[ ! -e "$shortcut" ] || fail "after msiexec /x, the shortcut is still there"
[ "$(user_path | tr '\n' ' ')" = "C:\\Tools " ] ||
  fail "after msiexec /x, the user's PATH is '$(reg_value 'HKCU\Environment' PATH)'"
[ -z "$(arp_key "$next_code")" ] || fail "after msiexec /x, Orvenna is still in the installed programs list"
! reg_key_exists 'HKCU\Software\Orvenna' || fail "after msiexec /x, HKCU\\Software\\Orvenna is still there"
cmp -s "$settings" "$work/settings.ini" || fail "msiexec /x changed or removed $settings"
ok "msiexec /x removed the files, the shortcut, the PATH entry and the entry in the list; settings.ini stays"

# --- Without the PATH feature.
msiexec nopath.log /i "$(windows_path "$msi")" ADDLOCAL=Program ||
  fail "msiexec /i ADDLOCAL=Program failed"
[ -f "$install/orvenna-convert.exe" ] || fail "ADDLOCAL=Program installed no converter"
[ "$(user_path | tr '\n' ' ')" = "C:\\Tools " ] ||
  fail "ADDLOCAL=Program changed the user's PATH to '$(reg_value 'HKCU\Environment' PATH)'"
msiexec nopath-uninstall.log /x "$(windows_path "$msi")" || fail "msiexec /x after ADDLOCAL=Program failed"
[ ! -e "$install" ] || fail "after msiexec /x, $install_w is still there"
ok "ADDLOCAL=Program installs without the PATH entry"
echo "msi_test: all passed"
