#!/usr/bin/env bash
# Runs vsftpd 3.0.3 for the FTP benchmarks on 127.0.0.1, from the extracted Debian package (the
# vsftpd and proftpd-basic packages conflict, so it is never installed). The package is fetched
# once into ~/.cache/quorvel-bench/ (or $QUORVEL_BENCH_CACHE).
#   bench/vsftpd.sh start <state-dir> <served-folder> [--refuse-port]   prints the port
#   bench/vsftpd.sh stop <state-dir>
# The server takes anonymous log-ins (user "anonymous") that may upload, rename and delete in
# the folder "w" of the served folder (vsftpd refuses a writable root), and logs every command to <state-dir>/vsftpd.log. --refuse-port refuses
# active data connections (PORT/EPRT), so clients must use passive ones.
set -euo pipefail

cache=${QUORVEL_BENCH_CACHE:-$HOME/.cache/quorvel-bench}
binary=$cache/vsftpd/usr/sbin/vsftpd

fetch() {
  [[ -x $binary ]] && return
  mkdir -p "$cache"
  (cd "$cache" && rm -f vsftpd_*.deb && apt-get download vsftpd >/dev/null 2>&1 &&
    dpkg-deb -x vsftpd_*.deb vsftpd)
  [[ -x $binary ]] || { echo "vsftpd.sh: cannot fetch the vsftpd package" >&2; exit 1; }
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start() {
  local state=$1 served=$2 refuse=${3:-}
  fetch
  mkdir -p "$state" "$state/empty" "$served/w"
  # Anonymous uploads run as the "ftp" user (or nobody), which must write there.
  chmod 0755 "$served"
  chmod 0777 "$served/w"
  local port user=ftp
  id ftp >/dev/null 2>&1 || user=nobody
  port=$(free_port)
  cat >"$state/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
no_anon_password=YES
anon_root=$served
ftp_username=$user
nopriv_user=$user
secure_chroot_dir=$state/empty
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=$([[ $refuse == --refuse-port ]] && echo NO || echo YES)
connect_from_port_20=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
use_localtime=NO
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
vsftpd_log_file=$state/vsftpd.log
max_clients=200
max_per_ip=200
idle_session_timeout=600
EOF
  : >"$state/vsftpd.log"
  setsid "$binary" "$state/vsftpd.conf" >"$state/stdout" 2>&1 </dev/null &
  echo $! >"$state/pid"
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then
      echo "$port"
      return
    fi
    sleep 0.05
  done
  echo "vsftpd.sh: the server did not start: $(cat "$state/stdout")" >&2
  stop "$state"
  exit 1
}

stop() {
  local state=$1
  [[ -f $state/pid ]] || return 0
  # The listener's process group holds the sessions it forked.
  kill -- -"$(cat "$state/pid")" 2>/dev/null || true
  rm -f "$state/pid"
}

case ${1:-} in
  start) start "$2" "$3" "${4:-}" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start <state-dir> <served-folder> [--refuse-port] | stop <state-dir>" >&2
     exit 2 ;;
esac
