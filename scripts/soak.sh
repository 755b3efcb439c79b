#!/usr/bin/env bash
# Fault-injection soak of whole backup runs against a misbehaving server:
# scripts/soak.sh [runs] [seed] [options of tests/soak.py, e.g. --target ftp --verbose]. Builds the
# program when needed, then runs tests/soak.py (see there); the last line is "N runs, V violations".
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-300}
seed_args=()
[ $# -ge 2 ] && seed_args=(--seed "$2")
shift $(($# < 2 ? $# : 2))
bash scripts/build.sh build >/dev/null
exec /usr/bin/python3 tests/soak.py --runs "$runs" "${seed_args[@]}" --quorvel build/quorvel "$@"
