#!/usr/bin/env bash
# The real panel against the real stand-in service on Xvfb, read and used by an independent
# AT-SPI client (see accessibility_client.py): sign-in page by role and name, the token typed,
# Login's click action, the control page's buttons, a masked password row, the pop-up as an alert.
set -euo pipefail
build=$1
out=$2
source_dir=$(dirname "$0")/../..
"$source_dir/scripts/signin-on-xvfb" "$build" "$out" --accessibility
