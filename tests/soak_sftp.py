"""The soak's SFTP target: a private OpenSSH sshd on 127.0.0.1, run inside the soak.

The daemon has throw-away host and user keys of its own and serves a temporary folder by its
absolute path; the runs log in with the user key as the soak's own user (root when the soak
runs as root) and check the host key against a known_hosts file of their own, both named in the
run's Environment.ini. OpenSSH does not misbehave by itself, so what goes wrong is the server's
machine: in some runs the served folder is read-only, or (as root) on a small file system with
little room left; and a run whose fault is the server's has the daemon and every session it
serves killed during an upload, to come back after some seconds or only for the next run.

The server's sftp-server logs what it opens, closes and renames to a file of the soak: the
uploads a run began, and what size the last upload to a real name had.
"""

import getpass
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from soak_target import TargetKind, folder_holds, plant_file, sha1_bytes

SERVED_FS_SIZE = 64 * 1024 * 1024
MISBEHAVING_SHARE = 0.3
OPEN_FOR_WRITE = re.compile(r'^open "(?P<path>[^"]*)" flags [A-Z,]*WRITE')
CLOSED = re.compile(r'^close "(?P<path>[^"]*)" bytes read \d+ written (?P<written>\d+)')
RENAMED = re.compile(r'^(?:posix-)?rename old "(?P<old>[^"]*)" new "(?P<new>[^"]*)"')


def descendants(pid):
    """The processes below pid, found through /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(") ", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, level = [], [pid]
    while level:
        level = [c for p in level for c in children.get(p, [])]
        found += level
    return found


def run_quietly(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class SftpTarget(TargetKind):
    """OpenSSH's sshd with its sftp-server; the served folder read-only or full in some runs,
    the daemon killed during an upload in others."""

    name = "sftp"

    def __init__(self):
        super().__init__()
        self.root_user = os.geteuid() == 0
        self.daemon = None
        self.mounted = False       # the served folder's file system (root only)
        self.read_only = None      # how the served folder was made read-only in this run
        self.killer = None
        self.stop_killer = threading.Event()
        self.lock = threading.Lock()
        self.step = 0
        self.log_offset = 0
        self.began = 0             # uploads begun in this run
        self.writing = set()       # server paths open for writing
        self.written = {}          # server path -> bytes its last write had written
        self.journal = {}          # name -> (run, bytes) of the last upload renamed to it

    # -- the server --

    def start(self, work, user, password):
        self.keys = os.path.join(work, "sshd")
        self.root = os.path.join(work, "server")
        self.folder = os.path.join(self.root, "store")
        os.makedirs(self.keys)
        os.makedirs(self.root)
        if self.root_user:
            self.mounted = run_quietly(["mount", "-t", "tmpfs", "-o", "size=%d" % SERVED_FS_SIZE,
                                        "tmpfs", self.root])
            # sshd checks its privilege separation folder even in the foreground.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        os.makedirs(self.folder)
        self.user = "root" if self.root_user else getpass.getuser()
        for key in ("host_key", "user_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "quorvel-soak",
                            "-f", self.path(key)], check=True, stdin=subprocess.DEVNULL)
        shutil.copy(self.path("user_key.pub"), self.path("authorized_keys"))
        self.log = self.path("sftp.log")
        with open(self.path("sftp-server.sh"), "w") as f:
            f.write("#!/bin/sh\nexec /usr/lib/openssh/sftp-server -e -l INFO 2>>'%s'\n" % self.log)
        os.chmod(self.path("sftp-server.sh"), 0o755)
        open(self.log, "w").close()
        self.port = self.start_daemon(0)
        with open(self.path("host_key.pub")) as f:
            key = " ".join(f.read().split()[:2])
        with open(self.path("known_hosts"), "w") as f:
            f.write("[127.0.0.1]:%d %s\n" % (self.port, key))
        self.url = "sftp://%s@127.0.0.1:%d%s/" % (self.user, self.port, self.folder)

    def path(self, name):
        return os.path.join(self.keys, name)

    def start_daemon(self, port):
        """Starts sshd in the foreground on port (0: a free one); returns the port."""
        for _ in range(20):
            chosen = port or free_port()
            with open(self.path("sshd_config"), "w") as f:
                f.write("Port %d\nListenAddress 127.0.0.1\nHostKey %s\nPidFile %s\n"
                        "AuthorizedKeysFile %s\nStrictModes no\nUsePAM no\n"
                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        "PermitRootLogin prohibit-password\nMaxStartups 100\nMaxSessions 100\n"
                        "Subsystem sftp %s\n"
                        % (chosen, self.path("host_key"), self.path("sshd.pid"),
                           self.path("authorized_keys"), self.path("sftp-server.sh")))
            out = open(self.path("out"), "w")
            self.daemon = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f",
                                            self.path("sshd_config")],
                                           stdin=subprocess.DEVNULL, stdout=out,
                                           stderr=subprocess.STDOUT, start_new_session=True)
            out.close()
            deadline = time.monotonic() + 20
            while self.daemon.poll() is None and time.monotonic() < deadline:
                with open(self.path("out")) as f:
                    if "Server listening on" in f.read():
                        return chosen
                time.sleep(0.02)
            self.kill_daemon()
            time.sleep(0.2)
        raise RuntimeError("sshd does not start: " + open(self.path("out")).read())

    def kill_daemon(self, sig=signal.SIGKILL):
        """The daemon's process group and every session it serves (each in a session of its
        own), all found first, get the signal at once."""
        if self.daemon is None:
            return
        for pid in [self.daemon.pid] + descendants(self.daemon.pid):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        try:
            os.killpg(self.daemon.pid, sig)
        except ProcessLookupError:
            pass
        self.daemon.wait()
        self.daemon = None

    def stop(self):
        self.stop_killer.set()
        if self.killer is not None:
            self.killer.join()
        self.kill_daemon(signal.SIGTERM)
        self.end_misbehaviour()
        if self.mounted:
            run_quietly(["umount", self.root])
            self.mounted = False

    def address(self):
        return self.url

    def environment_values(self):
        return {"SSHKnownHosts": self.path("known_hosts"), "SSHKey": self.path("user_key")}

    def served_folders(self):
        return [self.root]

    # -- faults --

    def draw(self, rng):
        if rng.random() >= MISBEHAVING_SHARE:
            return {}
        if self.mounted and rng.random() < 0.5:
            return {"full": rng.randint(0, 2_500_000)}
        return {"read-only": True}

    def draw_fault(self, rng):
        return {"kind": "kill", "which": rng.randint(1, 2), "delay": rng.uniform(0.0, 0.05),
                "back": rng.choice([None, rng.uniform(0.5, 20.0)])}

    def describe(self, misbehaviour, fault=None):
        text = "served folder " + ("read-only" if misbehaviour.get("read-only") else
                                   "with %d bytes free" % misbehaviour["full"]
                                   if "full" in misbehaviour else "as it should be")
        if fault is None:
            return text
        if not fault.get("done"):
            return text + "; sshd to be killed during upload %d, which never began" % fault["which"]
        return text + "; sshd killed during upload %d (+%.3f s), %s" % (
            fault["which"], fault["delay"], "back for the next run" if fault["back"] is None
            else "back after %.1f s" % fault["back"])

    def kinds(self, misbehaviour):
        return ["read-only folder" if k == "read-only" else "full file system"
                for k in sorted(misbehaviour)]

    def begin_run(self, step, misbehaviour, fault):
        if self.daemon is None:
            self.start_daemon(self.port)
        self.read_log()
        with self.lock:
            self.step, self.began = step, 0
        if misbehaviour.get("read-only"):
            self.make_read_only()
        if "full" in misbehaviour:
            self.fill(misbehaviour["full"])
        self.stop_killer.clear()
        if fault is not None:
            self.killer = threading.Thread(target=self.kill_during_upload, args=(fault,),
                                           daemon=True)
            self.killer.start()

    def make_read_only(self):
        # Root passes over permissions: the folder is mounted read-only over itself instead.
        if self.root_user:
            if run_quietly(["mount", "--bind", self.folder, self.folder]):
                self.read_only = "mount"
                run_quietly(["mount", "-o", "remount,bind,ro", self.folder])
            return
        self.read_only = "mode"
        for root, folders, _ in os.walk(self.folder):
            for folder in [root] + [os.path.join(root, f) for f in folders]:
                os.chmod(folder, 0o555)

    def fill(self, free):
        stat = os.statvfs(self.root)
        with open(os.path.join(self.root, "filler"), "wb") as f:
            f.write(b"\0" * max(0, stat.f_bavail * stat.f_frsize - free))

    def end_misbehaviour(self):
        if self.read_only == "mount":
            run_quietly(["umount", self.folder])
        elif self.read_only == "mode":
            for root, folders, _ in os.walk(self.folder):
                for folder in [root] + [os.path.join(root, f) for f in folders]:
                    os.chmod(folder, 0o755)
        self.read_only = None
        filler = os.path.join(self.root, "filler")
        if os.path.exists(filler):
            os.remove(filler)

    def kill_during_upload(self, fault):
        while self.uploads_begun() < fault["which"]:
            if self.stop_killer.wait(0.002):
                return
        time.sleep(fault["delay"])
        fault["done"] = True
        self.kill_daemon()
        if fault["back"] is not None and not self.stop_killer.wait(fault["back"]):
            self.start_daemon(self.port)

    # -- during and after a run --

    def read_log(self):
        """Takes in the sftp-server lines logged since the last call."""
        with self.lock:
            with open(self.log, "rb") as f:
                f.seek(self.log_offset)
                data = f.read()
            end = data.rfind(b"\n") + 1
            self.log_offset += end
            for line in data[:end].decode("utf-8", "replace").splitlines():
                self.take_in(line)

    def take_in(self, line):
        if OPEN_FOR_WRITE.match(line):
            self.began += 1
            self.writing.add(OPEN_FOR_WRITE.match(line).group("path"))
        elif CLOSED.match(line):
            match = CLOSED.match(line)
            # A look at the upload (opened to read) closes it again, having written nothing.
            if match.group("path") in self.writing:
                self.writing.discard(match.group("path"))
                self.written[match.group("path")] = int(match.group("written"))
        elif RENAMED.match(line):
            # An upload renamed in is this run's; a copy moved aside and back keeps its run.
            match = RENAMED.match(line)
            old = os.path.relpath(match.group("old"), self.folder)
            new = os.path.relpath(match.group("new"), self.folder)
            if old in self.journal:
                self.journal[new] = self.journal.pop(old)
            else:
                self.journal[new] = (self.step, self.written.get(match.group("old")))

    def uploads_begun(self):
        self.read_log()
        return self.began

    def settle(self):
        self.stop_killer.set()
        if self.killer is not None:
            self.killer.join()
            self.killer = None
        self.end_misbehaviour()
        time.sleep(0.05)
        self.read_log()

    def holds(self):
        return folder_holds(self.folder)

    def plant(self, name, content):
        plant_file(self.folder, name, content)

    def last_upload(self, name):
        """The run of the last upload renamed to name, with the sha1 of what name holds when
        its size is the one that upload wrote (the server logs no digest)."""
        last = self.journal.get(name)
        if last is None:
            return None
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                content = f.read()
        except OSError:
            return None
        return last[0], sha1_bytes(content) if len(content) == last[1] else "another size"


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
