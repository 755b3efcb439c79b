#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a while on its seed
# corpus: scripts/fuzz.sh [seconds, default 30] [target ...] (default: every target). New inputs
# go to a temporary folder; the checked-in seeds (fuzz/corpus/<target>/) are only read. A target
# that finds a fault stops the script with its report and the input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in lib/*/*_fuzz.cpp app/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUORVEL_WERROR=ON -DQUORVEL_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]}" >/dev/null
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  new=$(mktemp -d)
  seeds=fuzz/corpus/$target
  [ -d "$seeds" ] || seeds=""
  echo "== $target, $seconds s"
  status=0
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/"$target"- "$new" $seeds 2>build-fuzz/"$target".log || status=$?
  rm -rf "$new"
  grep -E '^stat::(number_of_executed_units|new_units_added)|cov: ' build-fuzz/"$target".log | tail -3
  if [ $status -ne 0 ]; then
    tail -40 build-fuzz/"$target".log
    exit $status
  fi
done
