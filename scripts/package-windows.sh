#!/usr/bin/env bash
# Makes the Windows release build-win/quorvel-<version>-win64.zip: Quorvel.exe, libcurl.dll, the
# README, the license texts of what is shipped (curl, the MinGW-w64 runtime and GCC's runtime
# linked into the .exe), and the examples with a Windows Environment.ini.
# The zip holds one folder, Quorvel\, so that unzipping it into C:\Program Files\ gives the
# folder the README's steps name.
# With --check it then makes the release check: a copy of a freshly set-up Wine prefix, the
# Windows 7-Zip of the tests put into C:\Program Files\7-Zip\ with the registry value its
# installer writes, the zip unpacked into C:\Program Files\, and the command lines of the
# README's Windows steps run as written (scripts/readme-windows-commands.py); the archives must
# hold what the example scripts name, and the console stay silent.
# Usage: scripts/package-windows.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-common.sh
win_prepare_thirdparty >/dev/null
build="$PWD/build-win"
win_cross_build "$build" >/dev/null
WINESERVER=/usr/lib/wine/wineserver64
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="quorvel-$version-win64"
stage="$build/package/Quorvel"
rm -rf "$build/package" && mkdir -p "$stage/licenses" "$stage/examples"

$WIN_TRIPLE-strip -o "$stage/Quorvel.exe" "$build/Quorvel.exe"
cp "$build/libcurl.dll" "$stage/libcurl.dll"
cp README.md "$stage/README.md"
cp "$CURL_PREFIX/COPYING" "$stage/licenses/curl.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp -r examples/data "$stage/examples/"
# Scripts with the line ends of Windows, as Notepad writes them.
for f in examples/*.txt examples/exclude.lst; do
  sed 's/$/\r/' "$f" > "$stage/examples/$(basename "$f")"
done
# The same named values, as a Windows user keeps them in %APPDATA%\Quorvel\Quorvel\.
sed -e 's|~/.config/Quorvel/quorvel/Environment.ini|%APPDATA%\\Quorvel\\Quorvel\\Environment.ini|' \
  -e 's|; keep it readable by you alone (chmod 600)|; keep it where only you can read it|' \
  examples/Environment.ini | sed 's/$/\r/' > "$stage/examples/Environment.ini"
(cd "$build/package" && rm -f "../$name.zip" && zip -qr -X "../$name.zip" Quorvel)
echo "$build/$name.zip: $(stat -c %s "$build/$name.zip") bytes"

[ "${1:-}" = --check ] || exit 0

# The release check: a fresh prefix (a copy of one set up once), 7-Zip installed there with the
# registry value its installer writes, the zip unpacked into C:\Program Files\, drive D: made,
# and the command lines of the README's Windows steps run as written, from another folder.
template="$build/wine-fresh"
if [ ! -e "$template/.ready" ]; then
  rm -rf "$template"
  WINEPREFIX="$template" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot -i \
    >/dev/null 2>&1
  WINEPREFIX="$template" "$WINESERVER" -w
  touch "$template/.ready"
fi
check="$build/release-check"
rm -rf "$check" && mkdir -p "$check/d"
cp -a "$template" "$check/wine"
export WINEPREFIX="$check/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
drive="$WINEPREFIX/drive_c"
ln -sfn "$check/d" "$WINEPREFIX/dosdevices/d:"
mkdir -p "$drive/Program Files/7-Zip"
cp "$SEVENZIP_DIR/7z.exe" "$drive/Program Files/7-Zip/7z.exe"
"$WINE" reg add 'HKCU\Software\7-Zip' /v Path /d 'C:\Program Files\7-Zip\' /f >/dev/null
unzip -q "$build/$name.zip" -d "$drive/Program Files"
appdata="$drive/users/$(id -un)/AppData/Roaming/Quorvel/Quorvel"
mkdir -p "$appdata"
cp "$drive/Program Files/Quorvel/examples/Environment.ini" "$appdata/Environment.ini"
fail() {
  echo "release check: $*" >&2
  exit 1
}
# The README's command lines: the first backup's, and the one its Task Scheduler line starts
# (the /TR value, in which \" stands for a quote).
mapfile -t commands < <(/usr/bin/python3 scripts/readme-windows-commands.py README.md)
[ "${#commands[@]}" -eq 2 ] || fail "the README's Windows steps give ${#commands[@]} command lines"
listing() {
  "$WINE" "$drive/Program Files/7-Zip/7z.exe" l -ba -slt -pdemo-password "$(win_path "$folder$1")" \
    < /dev/null | tr -d '\r' | sed -n 's/^Path = //p' | tr '\\' / | sort | tr '\n' ' '
}
for command in "${commands[@]}"; do
  rm -rf "$check/d/backup"
  printf '@%s\r\n' "$command" > "$drive/step.bat"
  code=0
  console=$(cd "$drive/users" && "$WINE" cmd /c 'C:\step.bat' < /dev/null 2>&1) || code=$?
  "$WINESERVER" -w
  [ "$code" -eq 0 ] && [ -z "$console" ] || fail "$command: ended with $code: $console"
  folder=$(ls -d "$check"/d/backup/*/ | sort | tail -n 1)
  documents=$(listing documents.7z)
  [ "$documents" = "data/cache data/documents data/documents/notes.txt data/documents/report.txt " ] ||
    fail "$command: documents.7z holds: $documents"
  photos=$(listing photos.7z)
  [ "$photos" = "data/photos/pattern.pbm " ] || fail "$command: photos.7z holds: $photos"
done
grep -q "Finished" "$appdata/Log/Quorvel.log" || fail "the log is not finished"
echo "release check: passed (${#commands[@]} command lines of the README; $(ls "$folder" | tr '\n' ' '))"
