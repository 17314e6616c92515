#!/usr/bin/env bash
# Makes the Debian package from a finished build folder, checks it as dpkg, apt, the desktop and
# AppStream tools and lintian see it, unpacks it into a throwaway root and starts the installed
# program twice as a user whose home is a temporary folder: the first start must say where its
# files go and put config.json there on a save; neither may write beside the executable.
#
#   check_installed_package.sh <build folder> <save_settings_driver.so> <version> <desktop id>
set -euo pipefail

build=$1 driver=$2 version=$3 desktop_id=$4
package_name=ai-tandrel-tool

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $* ($(( ($(date +%s%N) - started) / 1000000 )) ms)"; }
started=$(date +%s%N)

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/out/${package_name}_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }
step "cpack made $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control fields: dependencies from the linked libraries, the loaded libcurl, Qt's catalogues, the
# CJK fonts.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for needed in 'libcurl4 (>= 7.85.0)' qt6-translations-l10n libqt6widgets6 libqt6gui6 libqt6core6 libqt6keychain1 libc6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$recommends" == *fonts-noto-cjk* ]] || fail "Recommends lacks fonts-noto-cjk: $recommends"
[ "$(dpkg-deb -f "$deb" Package)" = "$package_name" ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"

# Exactly these files, owned by root, the program executable and nothing else.
expected_files="./usr/bin/ai_tandrel_tool
./usr/share/applications/$desktop_id.desktop
./usr/share/doc/$package_name/changelog.gz
./usr/share/doc/$package_name/copyright
./usr/share/icons/hicolor/128x128/apps/$desktop_id.png
./usr/share/icons/hicolor/256x256/apps/$desktop_id.png
./usr/share/icons/hicolor/48x48/apps/$desktop_id.png
./usr/share/icons/hicolor/scalable/apps/$desktop_id.svg
./usr/share/man/man1/ai_tandrel_tool.1.gz
./usr/share/metainfo/$desktop_id.metainfo.xml"
dpkg-deb -c "$deb" >"$work/contents"
actual_files=$(awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort)
[ "$actual_files" = "$expected_files" ] ||
  fail "file list differs:$(diff <(echo "$expected_files") <(echo "$actual_files") | sed 's/^/ /')"
owners=$(awk '{print $2}' "$work/contents" | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root/root: $owners"
grep -q '^-rwxr-xr-x .* ./usr/bin/ai_tandrel_tool$' "$work/contents" || fail "program is not mode 0755"
step "control fields and file list"

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/$desktop_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$desktop_id.metainfo.xml" ||
  fail "appstreamcli validate"
# The entry starts the installed program with the installed icon, and the program tells the
# desktop the same name, so its window finds the entry.
grep -qx 'Exec=ai_tandrel_tool' "$desktop" || fail "Exec is not the installed program"
grep -qx "Icon=$desktop_id" "$desktop" || fail "Icon is not $desktop_id"
grep -q "<launchable type=\"desktop-id\">$desktop_id.desktop</launchable>" \
  "$root/usr/share/metainfo/$desktop_id.metainfo.xml" || fail "metainfo does not launch $desktop_id.desktop"
# (No grep -q after a pipe: its early exit would fail the pipe under pipefail.)
strings -e l "$root/usr/bin/ai_tandrel_tool" | grep -x "$desktop_id" >/dev/null ||
  fail "the program does not name $desktop_id as its desktop entry"
for size in 48 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$desktop_id.png" |
    grep "PNG image data, $size x $size" >/dev/null || fail "icon of ${size}x${size} is not that size"
done
step "desktop entry, AppStream data, icons"

# apt would take it on this machine: every dependency is satisfiable here.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 &&
  grep -q "^Inst $package_name " "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get cannot install it"; }
step "apt-get --simulate"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
step "lintian"

# The installed program as a user would start it: its folder not writable for that user (root
# could write anywhere, so root runs it as nobody), a home of its own, no session bus.
home=$work/home
mkdir -p "$home" "$work/runtime"
cp "$driver" "$work/driver.so"
chmod 755 "$work"
chmod 644 "$work/driver.so"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$home" "$work/runtime"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$root/usr/bin"
fi
chmod 700 "$work/runtime"
data_dir=$home/.local/share/ai-tandrel-tool
start_program() {
  local status=0
  timeout 120 "${run_as[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/driver.so" "$root/usr/bin/ai_tandrel_tool" \
    >"$work/run$1.out" 2>"$work/run$1.err" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/run$1.err" >&2; fail "start $1 ended with status $status"; }
  sed 's/^/  /' "$work/run$1.out"
  grep -q '⚙ 設定を保存しました' "$work/run$1.out" || fail "start $1: the settings were not saved"
  [ "$(ls -A "$root/usr/bin")" = ai_tandrel_tool ] || fail "start $1 wrote beside the executable: $(ls -A "$root/usr/bin")"
}

announce="📁 設定と作業ファイルはこのフォルダに保存します: $data_dir"
start_program 1
grep -qF "$announce" "$work/run1.out" || fail "start 1 did not say where the files go"
[ "$(grep -c '📁' "$work/run1.out")" -eq 1 ] || fail "start 1 said it more than once"
grep -q '"AI_SERVICE_TYPE": "LM Studio"' "$data_dir/config.json" 2>/dev/null ||
  fail "no config.json with the settings in $data_dir"
step "first start"

start_program 2
grep -q '📁' "$work/run2.out" && fail "start 2 said again where the files go"
step "second start"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "installed package: every check passed"
