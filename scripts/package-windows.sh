#!/usr/bin/env bash
# Makes the Windows release build-win/quorvel-<version>-win64.zip: Quorvel.exe, libcurl.dll, the
# README, the license texts of what is shipped (curl, the MinGW-w64 runtime and GCC's runtime
# linked into the .exe), and the examples with a Windows Environment.ini.
# With --check it then unpacks the zip into a copy of a freshly set-up Wine prefix and runs the
# example backup from there with the Windows 7-Zip of the tests, found through its registry
# value: the release check.
# Usage: scripts/package-windows.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-common.sh
win_prepare_thirdparty >/dev/null
build="$PWD/build-win"
win_cross_build "$build" >/dev/null
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="quorvel-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package" && mkdir -p "$stage/licenses" "$stage/examples"

$WIN_TRIPLE-strip -o "$stage/Quorvel.exe" "$build/Quorvel.exe"
cp "$build/libcurl.dll" "$stage/libcurl.dll"
cp README.md "$stage/README.md"
cp "$CURL_PREFIX/COPYING" "$stage/licenses/curl.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp -r examples/data examples/*.txt examples/exclude.lst "$stage/examples/"
# The same named values, as a Windows user keeps them in %APPDATA%\Quorvel\Quorvel\.
sed -e 's|~/.config/Quorvel/quorvel/Environment.ini|%APPDATA%\\Quorvel\\Quorvel\\Environment.ini|' \
  -e 's|; keep it readable by you alone (chmod 600)|; keep it where only you can read it|' \
  examples/Environment.ini | sed 's/$/\r/' > "$stage/examples/Environment.ini"
(cd "$build/package" && rm -f "../$name.zip" && zip -qr -X "../$name.zip" "$name")
echo "$build/$name.zip: $(stat -c %s "$build/$name.zip") bytes"

[ "${1:-}" = --check ] || exit 0

# The release check: a fresh prefix (copied from one set up once), the zip unpacked into it.
template="$build/wine-fresh"
if [ ! -e "$template/.ready" ]; then
  rm -rf "$template"
  WINEPREFIX="$template" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot -i \
    >/dev/null 2>&1
  WINEPREFIX="$template" /usr/lib/wine/wineserver64 -w
  touch "$template/.ready"
fi
check="$build/release-check"
rm -rf "$check" && mkdir -p "$check"
cp -a "$template" "$check/wine"
export WINEPREFIX="$check/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive="$WINEPREFIX/drive_c"
unzip -q "$build/$name.zip" -d "$drive"
mv "$drive/$name" "$drive/Quorvel"
win_set_archiver_path
appdata="$drive/users/$(id -un)/AppData/Roaming/Quorvel/Quorvel"
mkdir -p "$appdata"
cp "$drive/Quorvel/examples/Environment.ini" "$appdata/Environment.ini"
(cd "$drive/Quorvel" && "$WINE" 'C:\Quorvel\Quorvel.exe' '-Output=C:\backup\' \
  '-Input=C:\Quorvel\examples\weekly.txt' < /dev/null)
/usr/lib/wine/wineserver64 -w
folder=$(ls -d "$drive"/backup/*/ | sort | tail -n 1)
for archive in documents.7z photos.7z; do
  [ -s "$folder$archive" ] || { echo "release check: $archive is missing" >&2; exit 1; }
  "$WINE" "$SEVENZIP_DIR/7z.exe" t -pdemo-password "$(win_path "$folder$archive")" < /dev/null \
    >/dev/null || { echo "release check: $archive does not test" >&2; exit 1; }
done
log="$appdata/Log/Quorvel.log"
grep -q "ExitCode: 0" "$log" 2>/dev/null || grep -q "Finished" "$log"
echo "release check: passed ($(ls "$folder" | tr '\n' ' '))"
