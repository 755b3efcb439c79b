#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the fuzz targets
# (30 s each, unless QUORVEL_SKIP_FUZZ=1), a short fault-injection soak, the AddressSanitizer +
# UndefinedBehaviorSanitizer build (unless QUORVEL_SKIP_SANITIZE=1), then the Windows leg (unless
# QUORVEL_SKIP_WINDOWS=1): Quorvel.exe and its tests cross-built and run under Wine, and the
# release zip with its check. Prints the time of each leg.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash scripts/deps.sh
jobs=$(nproc)
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
[ "${QUORVEL_SKIP_FUZZ:-0}" = 1 ] || bash scripts/fuzz.sh 30
bash scripts/soak.sh 20 20261216
if [ "${QUORVEL_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/build.sh build-sanitize -DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  # The leak checker of GCC 12's runtime misreads the thread-local blocks of libraries loaded
  # at run time (libcurl's) in some layouts of the test binary and crashes at exit ("Tracer
  # caught signal 11"): it leaves thread-local storage unscanned, and keeps quiet about the
  # suppression that then applies, since the tests read the program's console. The libraries'
  # own leaks are listed in scripts/lsan.supp.
  suppressions="$PWD/scripts/lsan.supp"
  (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="use_tls=0:print_suppressions=0:suppressions=$suppressions" \
    ctest --output-on-failure -j"$jobs" --timeout 900)
fi
echo "Linux leg: $((SECONDS - start)) s"
if [ "${QUORVEL_SKIP_WINDOWS:-0}" != 1 ]; then
  start=$SECONDS
  bash scripts/test-windows.sh
  bash scripts/package-windows.sh --check
  echo "Windows leg: $((SECONDS - start)) s"
fi
