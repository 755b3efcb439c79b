#!/usr/bin/env bash
# Whole-process cost of the backup run: a script with 20 Packs of small inputs against the same
# 20 archiver command lines run directly, side by side with hyperfine. Run on demand:
#   bash bench/pack_overhead.sh [path/to/quorvel]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/data" "$work/out" "$work/direct"

script="$work/twenty.txt"
: > "$script"
for i in $(seq -w 1 20); do
  head -c 20000 /dev/urandom > "$work/data/f$i.bin"
  printf 'Include %s/data/f%s.bin\nPack\n' "$work" "$i" >> "$script"
done

# The direct runs: the command lines the program logs for the same script.
"$exe" -Log=Debug -Output="$work/probe/" -Input="$script" > /dev/null
log="$XDG_CONFIG_HOME/Quorvel/quorvel/Log/quorvel.log"
grep -a $'\tD\tCreateProcess: ' "$log" | cut -f3- | sed 's/^CreateProcess: //' |
  sed "s|$work/probe/[^/]*/|$work/direct/|" > "$work/direct.sh"
[ "$(wc -l < "$work/direct.sh")" -eq 20 ] || { echo "expected 20 command lines"; exit 1; }
rm -f "$log"

hyperfine --warmup 3 --runs 40 \
  --prepare "rm -rf '$work/out'/* '$work/direct'/*" \
  --export-json "$work/result.json" \
  -n quorvel "'$exe' -Output='$work/out/' -Input='$script'" \
  -n direct "cd '$work' && sh '$work/direct.sh' > /dev/null"
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q, d = r["quorvel"]["median"], r["direct"]["median"]
print(f"median quorvel {q*1000:.1f} ms, direct {d*1000:.1f} ms, overhead {100*(q/d-1):+.1f} %")
PY
