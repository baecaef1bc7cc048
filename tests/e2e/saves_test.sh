#!/usr/bin/env bash
# Save management through the real panel against the real stand-in service on Xvfb, with a home
# folder holding one dedicated-server world in its Steam library: the upload through automatic
# detection carries the world's files to the server, a rollback makes the chosen backup the
# server's save, and the delete leaves no save. Keeps the screenshots (save management, the
# upload's warning and count-down pop-ups, the choice of the save's source, the folder chooser,
# the pop-up of no save found, the busy overlay, the rollback list, the delete's count-down).
set -euo pipefail
build=$1
out=$2
# Further arguments go to signin-on-xvfb (--windows QUILLOR_EXE runs the Windows panel).
shift 2
source_dir=$(dirname "$0")/../..
"$source_dir/scripts/signin-on-xvfb" "$build" "$out" "$@" --saves >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
entries() { python3 -c 'import sys, zipfile; print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()), sep="\n")' "$1"; }

[[ $(grep -c 'saved_game/action/cover' "$out/sandbox-requests.txt" || true) == 1 ]] ||
  fail "not exactly one upload (a cancelled folder chooser or no save found must send nothing)"
[[ "$(entries "$out/uploaded-save.zip")" == "$(cat "$out/world-files.txt")" ]] ||
  fail "the uploaded save does not hold the world's files: $(entries "$out/uploaded-save.zip")"
unzip -tqq "$out/uploaded-save.zip" >/dev/null || fail "the uploaded save does not test clean"
echo "ok: the detected world was uploaded"

[[ $(wc -l <"$out/rollback-choice.txt") == 1 ]] ||
  fail "after the rollback the save is not exactly one backup"
cmp -s "$out/rolled-back-save.zip" "$out/uploaded-save.zip" &&
  fail "the rollback left the uploaded save in place"
echo "ok: rolled back to $(cat "$out/rollback-choice.txt")"

[[ ! -s "$out/after-delete.txt" ]] || fail "saves left after the delete: $(cat "$out/after-delete.txt")"
echo "ok: every save deleted"

for shot in save_management upload_warning countdown source_choice folder_chooser save_empty \
  loading rollback_list delete_countdown; do
  [[ -s "$out/$shot.png" ]] || fail "no screenshot $shot.png"
done
echo "ok: screenshots"
