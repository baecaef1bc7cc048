#!/usr/bin/env bash
# Installing as a user would: `cmake --install` into a staging folder, the desktop entry, the
# AppStream metadata and the manual pages checked by their validators, the installed programs run
# from their installed place (the skin is inside the executable: no file of the source tree is
# needed); then the Debian package: built by CPack with its library dependencies declared,
# installed with dpkg into a scratch root, run from there, and removed without leftovers.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# ---- make install
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
root="$work/stage/usr"
for file in bin/quillor bin/quillor-cli bin/quillor-sandbox libexec/quillor/quillor-https.so \
  share/applications/org.quillor.Quillor.desktop \
  share/metainfo/org.quillor.Quillor.metainfo.xml share/man/man1/quillor.1 \
  share/man/man1/quillor-cli.1 share/man/man1/quillor-sandbox.1 share/icons/hicolor/scalable/apps/org.quillor.Quillor.svg; do
  [[ -s "$root/$file" ]] || fail "not installed: $file"
done
for size in 16 24 32 48 64 128 256 512; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/org.quillor.Quillor.png"
  [[ "$(identify -format '%wx%h' "$icon")" == "${size}x${size}" ]] || fail "icon $size is not ${size}x${size}"
done
desktop-file-validate "$root/share/applications/org.quillor.Quillor.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/share/metainfo/org.quillor.Quillor.metainfo.xml" >/dev/null ||
  fail "AppStream metadata: $(appstreamcli validate --no-net "$root/share/metainfo/org.quillor.Quillor.metainfo.xml")"
for page in quillor quillor-cli quillor-sandbox; do
  warnings=$(groff -man -Tutf8 -ww -z "$root/share/man/man1/$page.1" 2>&1)
  [[ -z "$warnings" ]] || fail "manual page $page: $warnings"
done
echo "ok: installed files valid"

# Run from the installed place, with nothing of the build or the source tree around and no
# display.
run_installed() {
  (cd "$work" && env -i HOME="$work/home" PATH=/usr/bin:/bin "$@")
}
mkdir -p "$work/home"
version=$(run_installed "$root/bin/quillor" --version)
# The first line names the version; the others the service addresses in use.
[[ "$version" =~ ^quillor\ [0-9]+\.[0-9]+\.[0-9]+$'\n'service\ address:\ https:// ]] ||
  fail "quillor --version said: $version"
version=${version%%$'\n'*}
[[ "$(run_installed "$root/bin/quillor" --help)" == *--enable-test-environment* ]] ||
  fail "quillor --help"
[[ "$(run_installed "$root/bin/quillor" --dump-layout)" == *'"name":"token_edit"'* ]] ||
  fail "the installed program cannot lay out its window"
if error=$(run_installed "$root/bin/quillor" --no-such-switch 2>&1); then
  fail "an unknown switch was accepted"
fi
[[ "$error" == *"--no-such-switch"* && $(wc -l <<<"$error") == 1 ]] ||
  fail "an unknown switch is not named in one line: $error"
[[ "$(run_installed "$root/bin/quillor-sandbox" --help)" == *--data-dir* ]] ||
  fail "quillor-sandbox --help"
[[ "$(run_installed "$root/bin/quillor-cli" --help)" == *"settings push"* ]] || fail "quillor-cli --help"
[[ "$(run_installed "$root/bin/quillor-cli" --version)" == "quillor-cli ${version#quillor }"$'\n'* ]] ||
  fail "quillor-cli --version"
echo "ok: $version runs from its installed place"

# ---- make package
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
package=$(ls "$work"/packages/quillor_*.deb)
depends=$(dpkg-deb -f "$package" Depends)
for library in libgtk-3-0 libcurl4 libsecret-1-0 librsvg2-2 libc6; do
  [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
for program in quillor quillor-cli; do
  [[ "$(dpkg-deb -c "$package")" == *" ./usr/bin/$program"$'\n'* ]] ||
    fail "the package holds no /usr/bin/$program"
done
echo "ok: package $(basename "$package") depends on $depends"

# A scratch root with an empty package database: dpkg installs and removes the package there
# (its dependencies are the host's, so they are not checked inside the scratch root).
scratch="$work/scratch"
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
touch "$scratch/var/lib/dpkg/status" "$scratch/var/lib/dpkg/available"
dpkg_root() {
  dpkg --root="$scratch" --force-not-root --force-depends --log=/dev/null "$@" >"$work/dpkg.log" 2>&1
}
dpkg_root -i "$package" || fail "dpkg could not install the package: $(cat "$work/dpkg.log")"
version=$(run_installed "$scratch/usr/bin/quillor" --version)
[[ "$version" == quillor\ * ]] || fail "the packaged quillor --version said: $version"
run_installed "$scratch/usr/bin/quillor-cli" --help >/dev/null || fail "the packaged quillor-cli --help"
dpkg_root -r quillor || fail "dpkg could not remove the package: $(cat "$work/dpkg.log")"
left=$(find "$scratch" -type f -not -path "$scratch/var/lib/dpkg/*")
[[ -z "$left" ]] || fail "files left after removal: $left"
echo "ok: the package installs, runs and goes away cleanly"
