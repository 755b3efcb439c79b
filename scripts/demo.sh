#!/usr/bin/env bash
# Installs what is missing, builds, and runs a real backup of the sample data in examples/
# into build/demo/backup/, with a private configuration folder under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
demo="$PWD/build/demo"
export XDG_CONFIG_HOME="$demo/config"
mkdir -p "$XDG_CONFIG_HOME/Quorvel/quorvel"
install -m 600 examples/Environment.ini "$XDG_CONFIG_HOME/Quorvel/quorvel/Environment.ini"
./build/quorvel -Output="$demo/backup/" -Input="$PWD/examples/weekly.txt"
folder=$(ls -d "$demo"/backup/*/ | sort | tail -n 1)
echo "Backup folder: $folder"
for archive in "$folder"*.7z; do
  echo "== $archive"
  7z l -ba -p"demo-password" "$archive" < /dev/null | awk '{print "   " $NF}'
done
echo "Log: $XDG_CONFIG_HOME/Quorvel/quorvel/Log/quorvel.log"
