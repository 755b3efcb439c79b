#!/usr/bin/env bash
# The Windows leg: installs what is missing (MinGW-w64, Wine), builds and caches the third-party
# parts (scripts/windows-common.sh), cross-builds Quorvel.exe and the test program into
# build-win/, and runs the tests under Wine with a Wine prefix inside build-win/ (never the
# user's ~/.wine). The tests find the Windows 7-Zip through the registry value Quorvel reads,
# and FTP servers through a launcher on the Linux side. Ends with the runner's summary.
# Usage: scripts/test-windows.sh [extra arguments for the test program, e.g. --gtest_filter=...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-common.sh
win_prepare_thirdparty
build="$PWD/build-win"
win_cross_build "$build"
win_start_wine "$build"
win_set_archiver_path

# FTP servers run on the Linux side (pyftpdlib); tests ask for them through a spool folder.
spool="$build/ftp-spool"
rm -rf "$spool" && mkdir -p "$spool"
/usr/bin/python3 tests/ftp_launcher.py --spool "$spool" --wineprefix "$WINEPREFIX" \
  --max-seconds 3600 &
launcher=$!
trap 'touch "$spool/stop"; wait $launcher 2>/dev/null || true; "$WINESERVER" -k 2>/dev/null || true' EXIT

rc=0
QUORVEL_FTP_SPOOL="$(win_path "$spool")" WINEDEBUG=-all \
  "$WINE" "$build/quorvel_tests.exe" --gtest_output="xml:$(win_path "$build/windows-tests.xml")" \
  "$@" < /dev/null > "$build/windows-tests.log" 2>&1 || rc=$?
grep -E '^\[  (FAILED|SKIPPED) ' "$build/windows-tests.log" | sort -u || true
grep -A3 -E '^\[  SKIPPED \]|Skipped$' "$build/windows-tests.log" | grep -E '^(/|[A-Z]:)' | sort -u | head -40 || true
/usr/bin/python3 - "$build/windows-tests.xml" <<'EOF'
import sys, xml.etree.ElementTree as ET
# Failure messages may hold bytes of the Windows code page.
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
root = ET.fromstring(text.split("?>", 1)[1] if text.startswith("<?xml") else text)
tests = failed = skipped = 0
for case in root.iter("testcase"):
    tests += 1
    if case.find("failure") is not None:
        failed += 1
    elif case.get("result") == "skipped" or case.find("skipped") is not None:
        skipped += 1
print(f"windows: {tests - failed - skipped} passed, {failed} failed, {skipped} skipped")
EOF
if [ "$rc" -ne 0 ]; then
  echo "The Windows tests failed; the whole output is in $build/windows-tests.log" >&2
  tail -n 60 "$build/windows-tests.log" >&2
fi
exit "$rc"
