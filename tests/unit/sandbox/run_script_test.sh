#!/usr/bin/env bash
# scripts/run with a display: the sandbox's output file is private to the user and never holds the
# demo token, which is shown on the terminal only. The panel is a stand-in that ends at once.
#
#   run_script_test.sh SOURCE_DIR SANDBOX_EXE
set -euo pipefail
source_dir=$1
sandbox_exe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "run_script_test: $*" >&2
  exit 1
}

build="$work/build"
mkdir -p "$build/tools/sandbox" "$build/src/entrance" "$build/run"
ln -s "$sandbox_exe" "$build/tools/sandbox/quillor-sandbox"
printf '#!/bin/sh\nexit 0\n' >"$build/src/entrance/quillor"
chmod +x "$build/src/entrance/quillor"
# A file left by an earlier run, readable by everyone.
echo "old output" >"$build/run/sandbox.out"
chmod 644 "$build/run/sandbox.out"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run() {
  BUILD_DIR="$build" DISPLAY=:99 QUILLOR_SANDBOX_PORT="$port" bash "$source_dir/scripts/run"
}

run >"$work/terminal-1.txt" 2>&1 || fail "scripts/run failed: $(cat "$work/terminal-1.txt")"
out="$build/run/sandbox.out"
token=$(sed -n 's/^Demo token[^:]*: //p' "$work/terminal-1.txt")
[[ "$token" =~ ^[0-9a-f]{32}$ ]] || fail "no demo token on the terminal: $(cat "$work/terminal-1.txt")"
[[ "$(stat -c %a "$out")" == 600 ]] || fail "sandbox.out has mode $(stat -c %a "$out")"
grep -q 'listening on' "$out" || fail "sandbox.out lacks the service's output: $(cat "$out")"
! grep -q "$token" "$out" || fail "sandbox.out holds the demo token"
! grep -q "old output" "$out" || fail "sandbox.out kept an earlier run's output"

# A later start shows no token, and says where it went.
run >"$work/terminal-2.txt" 2>&1 || fail "the second run failed: $(cat "$work/terminal-2.txt")"
grep -q "shown at the sandbox's first start" "$work/terminal-2.txt" ||
  fail "no word of the earlier token: $(cat "$work/terminal-2.txt")"
! grep -q "Demo token (shown" "$work/terminal-2.txt" || fail "a second demo token was shown"
[[ "$(stat -c %a "$out")" == 600 ]] || fail "sandbox.out has mode $(stat -c %a "$out") after a second run"
echo "run_script_test: passed"
