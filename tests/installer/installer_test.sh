#!/usr/bin/env bash
# The Windows installer under Wine as a user meets it, each case in a fresh prefix of its own:
#   current-user  the silent install, without elevation, into the user's Programs folder: the
#                 installed programs print the version, the shortcut and the Apps registration
#                 hold the right values; the silent uninstall removes every file of the program,
#                 the shortcut and the registration and keeps the user's data; with
#                 /RemoveUserData (after an install into a folder chosen with /D=) it removes
#                 that data too, and nothing of anyone else's
#   upgrade       an older version, built at test time without a key (it says it is unsigned),
#                 installed and its panel running: the new installer closes the panel, installs
#                 over it and keeps the settings copy and the working folder; the older installer
#                 run again, silently, refuses to replace the newer version (status 4)
#   all-users     /AllUsers: Program Files, the machine's registration and Start menu; run again
#                 without a switch, the installer upgrades that install; the quiet uninstall
#                 string, run as registered, removes it all
#   signed        a release signed with a throwaway key made here: the programs, the installer and
#                 the uninstaller it installs verify
#
#   installer_test.sh CASE SETUP VERSION WINE_RUN PREFIX SHORTCUTPROBE BUILD_RELEASE IDENTITY STRIP
#                     PANEL_EXE CLI_EXE
set -euo pipefail

case=$1 setup=$2 version=$3 wine_run=$4 prefix=$5 probe=$6 build_release=$7 identity=$8 strip=$9
panel=${10} cli=${11}
work=$(mktemp -d)
panel_pid=
cleanup() {
  local status=$?
  [[ -z $panel_pid ]] || kill "$panel_pid" 2>/dev/null || true
  "$wine_run" --finish "$prefix" "$status" || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$wine_run" --new-prefix "$prefix"
win() { "$wine_run" "$prefix" "$@"; }
# A Windows program's output without the CR of its line ends.
win_out() { win "$@" | tr -d '\r'; }
# A variable of the prefix's environment (%LOCALAPPDATA%, ...).
win_var() { win_out cmd /c "echo %$1%"; }
unix_path() { win_out winepath -u "$1"; }

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillor'
has_key() { win reg query "$1" >/dev/null 2>&1; }
# The registration's values, read once (`reg query` prints "    NAME    REG_TYPE    DATA" lines).
registration() { # ROOT
  local out status=0
  out=$(win reg query "$1\\$uninstall_key" 2>&1 | tr -d '\r') || status=$?
  ((status == 0)) || fail "reg query $1\\$uninstall_key ended with status $status: $out"
  echo "$out"
}
value_in() { # VALUES NAME
  sed -n -E "s/^ +$2 +REG_[A-Z_]+ +//p" <<<"$1"
}
expect_value() { # VALUES NAME EXPECTED
  local value
  value=$(value_in "$1" "$2")
  [[ $value == "$3" ]] || fail "$2 is '$value', not '$3'"
}

# The folders of the prefix's user, as the program and the installer name them.
local_app_data=$(win_var LOCALAPPDATA)
temp_win=$(win_var TEMP)
profile_win=$(win_var USERPROFILE)
local_low_win="$profile_win\\AppData\\LocalLow"
temp=$(unix_path "$temp_win")
local_low=$(unix_path "$local_low_win")
local_unix=$(unix_path "$local_app_data")

# The exit status of the installer SETUP run silently with the further switches.
installer_status() { # SETUP [SWITCH...]
  local status=0
  win "$(sed 's|/|\\|g; s|^|Z:|' <<<"$1")" /S "${@:2}" >&2 || status=$?
  echo "$status"
}
install() { # SETUP [SWITCH...]
  local status
  status=$(installer_status "$@")
  ((status == 0)) || fail "the installer $1 ${*:2} ended with status $status"
}

# Uninstalls as the uninstaller does itself, but waiting for it: a copy outside the folder, told
# where the install is (without _?=, it starts such a copy and returns at once).
uninstall_and_wait() { # INSTALL_FOLDER_WIN [SWITCH...]
  local folder=$1 status=0
  cp "$(unix_path "$folder\\uninstall.exe")" "$work/un.exe"
  win "Z:${work//\//\\}\\un.exe" /S "${@:2}" "_?=$folder" || status=$?
  ((status == 0)) || fail "the uninstaller ${*:2} ended with status $status"
  rm -f "$work/un.exe"
}

expect_versions() { # INSTALL_FOLDER_WIN
  local line
  line=$(win_out "$1\\quillor.exe" --version | head -1)
  [[ $line == "quillor $version" ]] || fail "the installed quillor.exe --version printed '$line'"
  line=$(win_out "$1\\quillor-cli.exe" --version | head -1)
  [[ $line == "quillor-cli $version" ]] ||
    fail "the installed quillor-cli.exe --version printed '$line'"
}

expect_registration() { # ROOT INSTALL_FOLDER_WIN VERSION
  local folder=$2 values size
  values=$(registration "$1")
  expect_value "$values" DisplayName Quillor
  expect_value "$values" DisplayVersion "$3"
  expect_value "$values" Publisher "The Quillor developers"
  expect_value "$values" DisplayIcon "$folder\\quillor.exe,0"
  expect_value "$values" InstallLocation "$folder"
  expect_value "$values" UninstallString "\"$folder\\uninstall.exe\""
  expect_value "$values" QuietUninstallString "\"$folder\\uninstall.exe\" /S"
  expect_value "$values" NoModify 0x1
  expect_value "$values" NoRepair 0x1
  # In KiB: the two programs take more than a megabyte.
  size=$(value_in "$values" EstimatedSize)
  ((size > 1024)) || fail "EstimatedSize is $size"
}

expect_shortcut() { # LNK_WIN INSTALL_FOLDER_WIN
  local lnk=$1 folder=$2 fields
  [[ -f $(unix_path "$lnk") ]] || fail "no shortcut $lnk"
  fields=$(win_out "Z:${probe//\//\\}" "$lnk") || fail "cannot read the shortcut $lnk"
  grep -qxF "target=$folder\\quillor.exe" <<<"$fields" || fail "the shortcut holds: $fields"
  grep -qxF "icon=$folder\\quillor.exe,0" <<<"$fields" || fail "the shortcut holds: $fields"
  grep -qxF "description=Palworld control panel" <<<"$fields" || fail "the shortcut holds: $fields"
}

# Every file and folder of the prefix's users and program folders; apart from the temporary
# folder, checked file by file, and the user's Programs folder, the shell's known folder that holds
# installs for the user (FOLDERID_UserProgramFiles), which the first such install makes.
snapshot() {
  (cd "$prefix/drive_c" && find users "Program Files" ProgramData -path '*/Temp' -prune -o \
    -path 'users/*/AppData/Local/Programs' -o -print) | LC_ALL=C sort
}

# The user's data as the program leaves it: the settings copy (the file that holds the sealed
# passwords) in the temporary folder, a file of the working folder, the command line's restart
# guard; and files of other programs beside them, which nothing may touch.
settings_copy='[/Script/Pal.PalGameWorldSettings]
OptionSettings=(Difficulty=None,DayTimeSpeedRate=1.500000)'
write_user_data() {
  printf '%s\r\n' "$settings_copy" >"$temp/NorrPalServerConfig.ini"
  mkdir -p "$local_low/WRENFIELD" "$local_low/OtherMaker" "$local_unix/quillor"
  echo kept >"$local_low/WRENFIELD/settings-preview.png"
  echo 1700000000 >"$local_unix/quillor/cli-restart-guard"
  echo other >"$local_low/OtherMaker/file"
  echo other >"$temp/other-program.ini"
}
expect_user_data() {
  [[ $(tr -d '\r' <"$temp/NorrPalServerConfig.ini") == "$settings_copy" ]] ||
    fail "the settings copy changed: $(cat "$temp/NorrPalServerConfig.ini" 2>&1)"
  [[ $(cat "$local_low/WRENFIELD/settings-preview.png") == kept ]] ||
    fail "the working folder lost its file"
  [[ -f $local_unix/quillor/cli-restart-guard ]] || fail "the restart guard is gone"
}
expect_others_kept() {
  [[ -f $local_low/OtherMaker/file && -f $temp/other-program.ini ]] ||
    fail "another program's files are gone"
}

user_folder_win="$local_app_data\\Programs\\quillor"
user_start_menu_win=$(win_var APPDATA)'\Microsoft\Windows\Start Menu\Programs'

case $case in
  current-user)
    write_user_data
    before=$(snapshot)
    install "$setup"
    folder=$user_folder_win
    [[ $(value_in "$(registration HKCU)" InstallLocation) == "$folder" ]] ||
      fail "not installed into $folder"
    expect_versions "$folder"
    expect_registration HKCU "$folder" "$version"
    has_key "HKLM\\$uninstall_key" && fail "an install for the user registered for the machine"
    expect_shortcut "$user_start_menu_win\\Quillor.lnk" "$folder"
    echo "ok: installed for the user, registered, with its shortcut"

    uninstall_and_wait "$folder"
    has_key "HKCU\\$uninstall_key" && fail "the registration stays after uninstalling"
    after=$(snapshot)
    [[ $after == "$before" ]] ||
      fail "uninstalling left or removed: $(diff <(echo "$before") <(echo "$after") || true)"
    expect_user_data
    expect_others_kept
    echo "ok: the silent uninstall removed the program and kept the user's data"

    # Into a folder of the user's choice this time.
    chosen='C:\Apps\Quillor'
    install "$setup" "/D=$chosen"
    [[ $(value_in "$(registration HKCU)" InstallLocation) == "$chosen" ]] ||
      fail "/D=$chosen did not choose the folder"
    expect_versions "$chosen"
    uninstall_and_wait "$chosen" /RemoveUserData
    [[ ! -e $(unix_path "$chosen") ]] || fail "the uninstall left $chosen"
    [[ ! -e $temp/NorrPalServerConfig.ini ]] || fail "/RemoveUserData kept the settings copy"
    [[ ! -e $local_low/WRENFIELD ]] || fail "/RemoveUserData kept the working folder"
    [[ ! -e $local_unix/quillor ]] || fail "/RemoveUserData kept $local_app_data\\quillor"
    expect_others_kept
    after=$(snapshot)
    changes=$(diff <(echo "$before") <(echo "$after") || true)
    removed=$(sed -n 's|^< users/[^/]*/||p' <<<"$changes")
    expected=$'AppData/Local/quillor\nAppData/Local/quillor/cli-restart-guard\nAppData/LocalLow/WRENFIELD\nAppData/LocalLow/WRENFIELD/settings-preview.png'
    [[ $removed == "$expected" ]] || fail "/RemoveUserData removed: $removed"
    ! grep '^>' <<<"$changes" || fail "/RemoveUserData left the files above"
    echo "ok: /RemoveUserData removed the user's data and nothing else"
    ;;

  upgrade)
    [[ -n ${DISPLAY:-} ]] || fail "the panel needs an X display (DISPLAY)"
    older=0.9.0
    # Built without a key: it says so, and it is not signed.
    env -u QUILLOR_SIGN_KEY "$build_release" --version "$older" --identity "$identity" \
      --strip "$strip" --out "$work/older" "$panel" "$cli" 2>"$work/older.log" ||
      fail "the older release failed: $(cat "$work/older.log")"
    grep -q 'not signed' "$work/older.log" ||
      fail "a release without a key says nothing: $(cat "$work/older.log")"
    ! osslsigncode verify -in "$work/older/quillor-$older-windows-x64-setup.exe" >/dev/null 2>&1 ||
      fail "the release built without a key is signed"
    install "$work/older/quillor-$older-windows-x64-setup.exe"
    folder=$user_folder_win
    expect_value "$(registration HKCU)" DisplayVersion "$older"
    echo "ok: $older installed"
    write_user_data

    # The older version's panel, running.
    win "$folder\\quillor.exe" >/dev/null 2>&1 &
    panel_pid=$!
    for _ in $(seq 1 240); do
      xdotool search --name '^Palworld control panel$' >/dev/null 2>&1 && break
      kill -0 "$panel_pid" 2>/dev/null || fail "the installed panel ended by itself"
      sleep 0.5
    done
    xdotool search --name '^Palworld control panel$' >/dev/null || fail "the panel shows no window"
    echo "ok: its panel runs"

    install "$setup"
    # The installer waited for the panel's process to end; Wine's process for it follows.
    for _ in $(seq 1 40); do
      kill -0 "$panel_pid" 2>/dev/null || break
      sleep 0.25
    done
    kill -0 "$panel_pid" 2>/dev/null && fail "the panel still runs after the upgrade"
    panel_pid=
    values=$(registration HKCU)
    expect_value "$values" DisplayVersion "$version"
    expect_value "$values" InstallLocation "$folder"
    expect_versions "$folder"
    expect_user_data
    # The installed command line reads the kept settings copy.
    shown=$(win_out "$folder\\quillor-cli.exe" settings show) ||
      fail "quillor-cli settings show failed after the upgrade"
    grep -q 'DayTimeSpeedRate' <<<"$shown" || fail "settings show printed: $shown"
    echo "ok: the upgrade closed the running panel, installed $version and kept the user's data"

    # The older installer again, over the newer version: a silent run refuses and changes nothing.
    status=$(installer_status "$work/older/quillor-$older-windows-x64-setup.exe")
    ((status == 4)) || fail "the older installer over $version ended with status $status"
    expect_value "$(registration HKCU)" DisplayVersion "$version"
    expect_versions "$folder"
    echo "ok: the older installer, silent, left $version in place"
    ;;

  all-users)
    install "$setup" /AllUsers
    folder="$(win_var ProgramFiles)\\quillor"
    expect_versions "$folder"
    expect_registration HKLM "$folder" "$version"
    has_key "HKCU\\$uninstall_key" && fail "an install for everyone registered for the user"
    expect_shortcut "$(win_var ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Quillor.lnk" \
      "$folder"
    [[ ! -e $(unix_path "$user_folder_win") ]] || fail "an install for everyone went to the user's"
    echo "ok: installed for everyone, registered for the machine, with its shortcut"

    # Started again without a switch, it upgrades the install for everyone (after the elevation
    # prompt where one is needed) instead of putting a copy for the user beside it.
    install "$setup"
    expect_registration HKLM "$folder" "$version"
    has_key "HKCU\\$uninstall_key" &&
      fail "the upgrade of the install for everyone made one for the user"
    [[ ! -e $(unix_path "$user_folder_win") ]] ||
      fail "the upgrade of the install for everyone went to the user's"
    echo "ok: without a switch, it upgraded the install for everyone"

    # As Apps & features runs it: the uninstaller hands over to a copy of itself and returns.
    quiet=$(value_in "$(registration HKLM)" QuietUninstallString)
    [[ $quiet =~ ^\"(.*)\"\ /S$ ]] || fail "QuietUninstallString is $quiet"
    win "${BASH_REMATCH[1]}" /S
    installed=$(unix_path "$folder")
    for _ in $(seq 1 240); do
      has_key "HKLM\\$uninstall_key" || [[ -e $installed ]] || break
      sleep 0.5
    done
    has_key "HKLM\\$uninstall_key" && fail "the registration stays after uninstalling"
    [[ ! -e $installed ]] || fail "the uninstall left $(ls -A "$installed")"
    [[ ! -e $(unix_path "$(win_var ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Quillor.lnk") ]] ||
      fail "the shortcut stays"
    echo "ok: the registered quiet uninstall removed the program, its shortcut and registration"
    ;;

  signed)
    # A throwaway code-signing key, its password in a file, as a release key would come.
    head -c 24 /dev/urandom | base64 >"$work/password"
    openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Quillor test signer" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -keyout "$work/key.pem" -passout "file:$work/password" -out "$work/cert.pem" 2>/dev/null
    QUILLOR_SIGN_KEY=$work/key.pem QUILLOR_SIGN_CERT=$work/cert.pem \
      QUILLOR_SIGN_PASSWORD_FILE=$work/password \
      "$build_release" --version "$version" --identity "$identity" --strip "$strip" \
      --out "$work/signed" "$panel" "$cli" 2>"$work/signed.log" ||
      fail "the signed release failed: $(cat "$work/signed.log")"
    grep -q 'not signed' "$work/signed.log" && fail "the signed release says it is unsigned"
    verify() {
      osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 ||
        fail "$1 does not verify: $(cat "$work/verify.log")"
    }
    signed_setup=$work/signed/quillor-$version-windows-x64-setup.exe
    verify "$signed_setup"
    (cd "$work" && unzip -q "signed/quillor-$version-windows-x64-portable.zip")
    verify "$work/quillor-$version-windows-x64/quillor.exe"
    verify "$work/quillor-$version-windows-x64/quillor-cli.exe"
    install "$signed_setup"
    installed=$(unix_path "$user_folder_win")
    for program in quillor.exe quillor-cli.exe uninstall.exe; do
      verify "$installed/$program"
    done
    echo "ok: the programs, the installer and the installed uninstaller are signed and verify"
    ;;

  *)
    fail "unknown case $case"
    ;;
esac
