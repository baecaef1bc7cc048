#!/usr/bin/env bash
# quillor-cli.exe under Wine and the Linux quillor-cli run the same session against the Linux
# stand-in service over loopback TLS: verify, status, backups, settings push of the Casual preset,
# upload of the world save found through the Steam root, rollback and delete-saves. Each run gets
# a copy of one service folder (same token, same backups), its world in a library folder with
# non-ASCII letters listed in libraryfolders.vdf; Windows finds the Steam root in the registry.
# Both must succeed, leave the same settings and save with the service, and send the same requests,
# byte for byte, apart from the port in the Host line and the multipart boundary.
#   cli_wire_test.sh SANDBOX LINUX_CLI WINDOWS_CLI WINE_RUN WINE_PREFIX
# WINE_PREFIX is made afresh for this test alone: it changes the prefix's registry.
set -euo pipefail

sandbox=$1 linux_cli=$2 windows_cli=$3 wine_run=$4 prefix=$5
work=$(mktemp -d)
sandbox_pid=
cleanup() {
  local status=$?
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" || true
  "$wine_run" --finish "$prefix" "$status"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts the service on DATA (any free port); sets `address`. Ends when it says where it listens.
start_sandbox() {
  local data=$1
  "$sandbox" --port 0 --data-dir "$data" --restart-seconds 1 >"$data.out" 2>&1 &
  sandbox_pid=$!
  for _ in $(seq 600); do
    address=$(sed -n 's/^quillor-sandbox listening on \(https:[^ ]*\)$/\1/p' "$data.out")
    [[ -n $address ]] && return
    kill -0 "$sandbox_pid" 2>/dev/null || fail "the service did not start: $(cat "$data.out")"
    sleep 0.1
  done
  fail "the service did not say where it listens"
}

stop_sandbox() {
  kill "$sandbox_pid"
  wait "$sandbox_pid" || true
  sandbox_pid=
}

# The service folder both runs copy, and the demo token it printed once.
start_sandbox "$work/seed"
token=$(sed -n 's/^Demo token (shown only now, keep it): //p' "$work/seed.out")
stop_sandbox
[[ -n $token ]] || fail "no demo token"
cp -a "$work/seed" "$work/linux-data"
cp -a "$work/seed" "$work/windows-data"

# One world save, copied with its times into each run's library.
world_name=0123ABCD
library_name="Bibliothèque Ünï 世界"
saves=steamapps/common/PalServer/Pal/Saved/SaveGames/0
mkdir -p "$work/world/Players"
# A save file's header: sizes, then "PlZ" and the format's digit.
header='\x10\x00\x00\x00\x08\x00\x00\x00PlZ1'
printf "${header}level of the world" >"$work/world/Level.sav"
printf "${header}player" >"$work/world/Players/0001.sav"
touch -d '2026-05-01 12:00:00' "$work/world" "$work/world"/*.sav "$work/world/Players"/*.sav
place_world() {
  mkdir -p "$1/$saves"
  cp -a "$work/world" "$1/$saves/$world_name"
}

# Runs one session with RUN (a command prefix), checking each command's exit status; the upload's
# save and the settings are copied out of the service folder DATA as they are after their step.
session() {
  local data=$1
  shift
  start_sandbox "$data"
  export QUILLOR_TOKEN=$token QUILLOR_TEST_HOST=$address
  local status=0 backups rollback_id
  # Without the service's root among the trusted ones, its certificate is refused before
  # anything is sent (exit status 4, the request failed).
  QUILLOR_EXTRA_CA= "$@" --test-environment --json verify >"$data.unknown-root" || status=$?
  [[ $status == 4 ]] || fail "$1: a certificate from an unknown root gave $status, not 4"
  status=0
  "$@" --test-environment --json verify >"$data.verify" || fail "$1: verify"
  "$@" --test-environment --json status >"$data.status" || fail "$1: status"
  backups=$("$@" --test-environment --json backups) || fail "$1: backups"
  rollback_id=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["backups"][-1]["id"])' \
    "$backups")
  "$@" --test-environment --json --yes settings push --preset Casual >"$data.push" ||
    fail "$1: settings push"
  cp "$data"/servers/s1/PalWorldSettings.ini "$data.settings"
  forget_last_operation
  "$@" --test-environment --json --yes upload >"$data.upload" || status=$?
  [[ $status == 0 ]] || fail "$1: upload ended with $status: $(cat "$data.upload")"
  cp "$data"/servers/s1/save.zip "$data.save"
  forget_last_operation
  "$@" --test-environment --json --yes rollback "$rollback_id" >"$data.rollback" ||
    fail "$1: rollback"
  forget_last_operation
  "$@" --test-environment --json --yes delete-saves >"$data.delete" || fail "$1: delete-saves"
  stop_sandbox
}

# --- Linux ---------------------------------------------------------------------------------------
linux_home=$work/linux-home
place_world "$linux_home/$library_name"
mkdir -p "$linux_home/.local/share/Steam/steamapps"
cat >"$linux_home/.local/share/Steam/steamapps/libraryfolders.vdf" <<EOF
"libraryfolders"
{
	"0"
	{
		"path"		"$linux_home/.local/share/Steam"
	}
	"1"
	{
		"path"		"$linux_home/$library_name"
	}
}
EOF
forget_last_operation() { rm -rf "$linux_home/state/quillor"; }
HOME=$linux_home XDG_STATE_HOME=$linux_home/state XDG_DATA_HOME=$linux_home/.local/share \
  XDG_CONFIG_HOME=$linux_home/.config QUILLOR_EXTRA_CA=$work/linux-data/ca.pem \
  session "$work/linux-data" "$linux_cli"

# --- Windows, under Wine -------------------------------------------------------------------------
"$wine_run" --new-prefix "$prefix"
drive_c=$prefix/drive_c
steam_root="$drive_c/Program Files (x86)/Steam"
windows_library="C:\\Games\\$library_name"
place_world "$drive_c/Games/$library_name"
mkdir -p "$steam_root/steamapps"
# Steam writes its root with forward slashes and library paths with doubled backslashes.
cat >"$steam_root/steamapps/libraryfolders.vdf" <<EOF
"libraryfolders"
{
	"0"
	{
		"path"		"C:\\\\Program Files (x86)\\\\Steam"
	}
	"1"
	{
		"path"		"${windows_library//\\/\\\\}"
	}
}
EOF
"$wine_run" "$prefix" reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ \
  /d 'c:/program files (x86)/steam' /f >/dev/null
# A user whose folder has non-ASCII letters: the archive and the settings copy go to its
# temporary folder.
mkdir -p "$drive_c/users/Jörg Ünï/Temp"
for variable in TEMP TMP; do
  "$wine_run" "$prefix" reg add 'HKCU\Environment' /v $variable /t REG_SZ \
    /d 'C:\users\Jörg Ünï\Temp' /f >/dev/null
done
forget_last_operation() { rm -rf "$drive_c"/users/*/AppData/Local/quillor; }
forget_last_operation
QUILLOR_EXTRA_CA="Z:${work//\//\\}\\windows-data\\ca.pem" \
  session "$work/windows-data" "$wine_run" "$prefix" "$windows_cli"

# --- The same result ----------------------------------------------------------------------------
# The answers name the service by its address, whose port differs; Windows ends its lines with
# CR LF.
answer() { tr -d '\r' <"$work/$1-data.$2" | sed -E 's/localhost:[0-9]+/localhost:PORT/g'; }
for step in unknown-root verify status push rollback delete; do
  [[ $(answer linux $step) == "$(answer windows $step)" ]] ||
    fail "the answers to $step differ: $(answer linux $step) / $(answer windows $step)"
done
cmp "$work/linux-data.settings" "$work/windows-data.settings" || fail "the settings differ"
cmp "$work/linux-data.save" "$work/windows-data.save" || fail "the uploaded saves differ"

python3 - "$work/linux-data/requests.jsonl" "$work/windows-data/requests.jsonl" <<'EOF'
import base64, json, re, sys

def normalised(path):
    requests = []
    for line in open(path, encoding="utf-8"):
        r = json.loads(line)
        boundary = None
        headers = []
        for h in r["header_lines"]:
            m = re.match(r"(?i)content-type:\s*multipart/form-data;\s*boundary=(\S+)", h)
            if m:
                boundary = m.group(1)
            h = re.sub(r"(?i)^(host:\s*localhost):\d+$", r"\1:PORT", h)
            headers.append(h)
        if "body_base64" in r:
            body = base64.b64decode(r["body_base64"])
        else:
            body = r.get("body", "").encode("utf-8")
        if boundary:
            headers = [h.replace(boundary, "BOUNDARY") for h in headers]
            body = body.replace(boundary.encode(), b"BOUNDARY")
        requests.append({
            "request_line": r["request_line"], "status": r["status"], "endpoint": r["endpoint"],
            "header_lines": headers, "body": body, "body_size": r["body_size"],
            "parts": r.get("parts", []),
        })
    return requests

linux, windows = normalised(sys.argv[1]), normalised(sys.argv[2])
if len(linux) != len(windows):
    sys.exit(f"FAIL: {len(linux)} requests from Linux, {len(windows)} from Windows")
for number, (a, b) in enumerate(zip(linux, windows), 1):
    for key in a:
        if a[key] != b[key]:
            sys.exit(f"FAIL: request {number} ({a['request_line']}), {key}:\n"
                     f"  Linux:   {a[key]!r}\n  Windows: {b[key]!r}")
print(f"{len(linux)} requests, the same from both systems")
EOF
