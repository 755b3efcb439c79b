#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs to build, test and run; does nothing when all are there.
set -euo pipefail
packages=(
  g++ clang libclang-rt-dev cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev
  libcurl4-openssl-dev
  p7zip-full
  python3-pyftpdlib python3-openssl
  proftpd-basic lftp tzdata
  openssh-server
  python3 util-linux
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The tests start ProFTPD themselves on free ports; the daemon its package may start is not used.
if [[ " ${missing[*]} " == *" proftpd-basic "* ]]; then
  $sudo service proftpd stop >/dev/null 2>&1 || true
fi
# The SFTP tests start their own sshd on free ports with their own configuration; the daemon
# the package starts (where it can) is not used and must not stay open to the network.
if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
  $sudo service ssh stop >/dev/null 2>&1 || true
  $sudo systemctl disable ssh >/dev/null 2>&1 || true
fi
