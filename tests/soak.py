#!/usr/bin/python3
"""Fault-injection soak of whole backup runs.

Runs the built quorvel many times on a small changing data set, with the real 7z and a
pyftpdlib server on 127.0.0.1, each run with one fault drawn from a seeded generator:
a signal (SIGKILL, SIGTERM, SIGINT) at a random moment of a Pack or an upload; the server
dropping its control or data connection or refusing a command with a 4xx/5xx reply; the output
folder on a nearly full file system (a small tmpfs, mounted when running as root); a second run
started at the same moment; a source file changed or a source folder renamed away. After every
run it checks five invariants and prints each violation; it ends with "N runs, V violations" and
exits 1 when V > 0. The same seed draws the same faults, so a failure can be replayed.

Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib package.
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from ftp_server import reset_connection

ARCHIVE_PASSWORD_LENGTH = 32
SIGNALS = {"SIGKILL": signal.SIGKILL, "SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT}
REFUSED_COMMANDS = ["USER", "PASS", "CWD", "MKD", "PASV", "EPSV", "PORT", "EPRT", "LIST", "MLSD",
                    "MLST", "STOR", "RNFR", "RNTO", "DELE", "TYPE", "SIZE", "MDTM"]
REPLY_CODES = [421, 425, 426, 450, 451, 452, 500, 501, 502, 530, 550, 551, 552, 553]
FULL_FS_SIZE = 16 * 1024 * 1024
UPLOAD_BYTES_PER_SECOND = 1024 * 1024


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=300)
    p.add_argument("--seed", type=int, default=None, help="default: drawn and printed")
    p.add_argument("--quorvel", required=True, help="the built program")
    p.add_argument("--work", help="work folder (default: a new temporary one, removed after)")
    p.add_argument("--bound", type=float, default=150.0,
                   help="seconds a run may take before it counts as hung")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--verbose", action="store_true", help="one line per run")
    p.add_argument("--faults", default="signal,server,full,twice,source",
                   help="the kinds of fault drawn from (a list with commas)")
    return p.parse_args()


def random_text(rng, length):
    alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"
    return "".join(rng.choice(alphabet) for _ in range(length))


def sha1_of(path):
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def files_below(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


# ---- The FTP server with injected faults ----

class ServerState:
    """What the server is told to do wrong, and what it saw; shared with its handler threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.fault = None       # dict, see Soak.server_fault
        self.step = 0
        self.journal = {}       # final path -> (step, sha1) of the last completed upload
        self.reply_bytes = 0    # bytes of replies sent in this step
        self.stores = 0         # uploads begun in this step
        self.store_begun = threading.Event()
        self.open_transfers = 0

    def begin_step(self, step, fault):
        with self.lock:
            self.step = step
            self.fault = fault
            self.reply_bytes = 0
            self.stores = 0
            self.store_begun.clear()


def own_transfer_name(name):
    return name.endswith(".tmp")


def make_server(root, user, password, state):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import DTPHandler, FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer

    class FaultyDTPHandler(DTPHandler):
        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self.began = time.monotonic()
            with state.lock:
                state.open_transfers += 1

        def close(self):
            if not self._closed:
                with state.lock:
                    state.open_transfers -= 1
            super().close()

        def handle_read_event(self):
            super().handle_read_event()
            # Uploads at a slow link's speed, long enough for a signal to hit them. Each data
            # connection has a thread of its own, which this holds up.
            ahead = self.tot_bytes_received / UPLOAD_BYTES_PER_SECOND - (time.monotonic() - self.began)
            if ahead > 0:
                time.sleep(ahead)
            fault = state.fault or {}
            if (fault.get("kind") == "drop-data" and not fault.get("done") and self.receive
                    and not self._closed and self.tot_bytes_received > fault["bytes"]):
                fault["done"] = True
                if fault["reply"]:
                    self._resp = ("426 Connection reset; transfer aborted.", lambda *a: None)
                reset_connection(self)

    class FaultyHandler(FTPHandler):
        dtp_handler = FaultyDTPHandler
        timeout = 120
        auth_failed_timeout = 0.1
        permit_privileged_ports = False

        cut = False

        def push(self, data):
            # The control connection cut at a byte of the server's replies, maybe inside one.
            # It is shut down rather than closed, as the greeting is sent before the connection
            # has its thread; pyftpdlib closes it when it notices.
            if self.cut:
                return
            fault = state.fault or {}
            if fault.get("kind") == "drop-control" and not fault.get("done"):
                with state.lock:
                    before = state.reply_bytes
                    state.reply_bytes += len(data)
                if state.reply_bytes > fault["byte"]:
                    fault["done"] = True
                    self.cut = True
                    try:
                        self.socket.send(data[:fault["byte"] - before].encode())
                        self.socket.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    return
            super().push(data)

        def pre_process_command(self, line, cmd, arg):
            fault = state.fault or {}
            if fault.get("kind") == "refuse" and cmd == fault["command"]:
                fault["seen"] = fault.get("seen", 0) + 1
                if fault["seen"] >= fault["occurrence"] and (fault["always"] or not fault.get("done")):
                    fault["done"] = True
                    self.respond("%d Refused by the soak." % fault["code"])
                    return
            if cmd == "STOR":
                with state.lock:
                    state.stores += 1
                state.store_begun.set()
            super().pre_process_command(line, cmd, arg)

        def record(self, path):
            if os.path.isfile(path) and not own_transfer_name(path):
                with state.lock:
                    state.journal[os.path.realpath(path)] = (state.step, sha1_of(path))

        def on_file_received(self, file):
            self.record(file)

        def ftp_RNTO(self, path):
            result = super().ftp_RNTO(path)
            self.record(path)
            return result

    import logging
    quiet = logging.getLogger("pyftpdlib")
    quiet.addHandler(logging.NullHandler())
    quiet.setLevel(logging.ERROR)
    quiet.propagate = False
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    FaultyHandler.authorizer = authorizer
    return ThreadedFTPServer(("127.0.0.1", 0), FaultyHandler)


# ---- The soak ----

class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.violations = 0
        self.quorvel = os.path.abspath(args.quorvel)
        self.work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="quorvel-soak-")
        os.makedirs(self.work, exist_ok=True)
        self.archive_password = random_text(self.rng, ARCHIVE_PASSWORD_LENGTH)
        self.ftp_password = random_text(self.rng, ARCHIVE_PASSWORD_LENGTH)
        self.secrets = [s.encode() for s in (self.archive_password, self.ftp_password)]
        self.secrets += [s.upper() for s in self.secrets]
        self.data = os.path.join(self.work, "data")
        self.scripts = os.path.join(self.work, "scripts")
        self.served = os.path.join(self.work, "server")
        self.store = os.path.join(self.served, "store")
        self.mirror = os.path.join(self.work, "mirror")
        self.out = os.path.join(self.work, "out")
        self.full = os.path.join(self.work, "full")
        self.runs_folder = os.path.join(self.work, "runs")
        self.full_mounted = False
        self.archives = {}          # sha1 -> (step, passes 7z t)
        self.step_archives = {}     # step -> set of sha1 of its local archives
        self.generation = {}        # copy path -> step of the archive it holds
        self.renamed = None         # a source folder renamed away, put back before the next run
        self.state = ServerState()
        self.tally = {}             # fault kind -> runs

    # -- set-up --

    def set_up(self):
        for folder in (self.data, self.scripts, self.store, self.mirror, self.out, self.runs_folder,
                       self.full):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(os.path.join(self.data, "docs"), exist_ok=True)
        os.makedirs(os.path.join(self.data, "photos"), exist_ok=True)
        for i in range(8):
            self.write_doc("docs/note%d.txt" % i)
        self.write_random("docs/draft.tmp", 2000)
        for i in range(3):
            self.write_random("photos/img%d.raw" % i, self.rng.randint(200_000, 600_000))
        self.server = make_server(self.served, "soak", self.ftp_password, self.state)
        self.port = self.server.socket.getsockname()[1]
        threading.Thread(target=self.server.serve_forever, kwargs={"timeout": 0.1},
                         daemon=True).start()
        address = "ftp://soak:%s@127.0.0.1:%d/store/" % (self.ftp_password, self.port)
        with open(os.path.join(self.scripts, "main.txt"), "w") as f:
            f.write("# The weekly backup: each used script packs and copies its own archive.\n"
                    "Use docs.txt\nUse photos.txt\n")
        for name in ("docs", "photos"):
            with open(os.path.join(self.scripts, name + ".txt"), "w") as f:
                f.write("Compression 3\nPassword %%ArchivePassword%%\nInclude %s\n"
                        "Exclude *.tmp\nPack\nCopy %s\nCopy %s/\n"
                        % (os.path.join(self.data, name), address, self.mirror))
        if os.geteuid() == 0:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % FULL_FS_SIZE, "tmpfs",
                            self.full], check=True)
            self.full_mounted = True
        else:
            print("Not root: no run on a nearly full file system.")

    def tear_down(self):
        self.server.close_all()
        if self.full_mounted:
            subprocess.run(["umount", self.full], check=False)
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def write_doc(self, relative):
        lines = [random_text(self.rng, self.rng.randint(10, 70)) for _ in range(self.rng.randint(5, 300))]
        with open(os.path.join(self.data, relative), "w") as f:
            f.write("\n".join(lines) + "\n")

    def write_random(self, relative, size):
        with open(os.path.join(self.data, relative), "wb") as f:
            f.write(self.rng.randbytes(size))

    # -- the changing data set --

    def change_data(self):
        if self.renamed is not None:
            os.rename(self.renamed + ".gone", self.renamed)
            self.renamed = None
        folder = self.rng.choice(["docs", "photos"])
        names = sorted(os.listdir(os.path.join(self.data, folder)))
        action = self.rng.choice(["change", "change", "add", "remove"])
        if action == "remove" and len(names) > 2:
            os.remove(os.path.join(self.data, folder, self.rng.choice(names)))
        elif action == "add" or not names:
            name = "%s/new%d.%s" % (folder, self.rng.randint(0, 999), "txt" if folder == "docs" else "raw")
            self.write_file(name)
        else:
            self.write_file(folder + "/" + self.rng.choice(names))

    def write_file(self, relative):
        if relative.startswith("docs/"):
            self.write_doc(relative)
        else:
            self.write_random(relative, self.rng.randint(100_000, 600_000))

    # -- faults --

    def draw_fault(self):
        weights = {"signal": 7, "server": 6, "full": 2, "twice": 2, "source": 3}
        allowed = self.args.faults.split(",")
        kinds = [k for k in weights if k in allowed for _ in range(weights[k])]
        kind = self.rng.choice(kinds)
        if kind == "full" and not self.full_mounted:
            kind = "source"
        if kind == "signal":
            return {"kind": "signal", "signal": self.rng.choice(sorted(SIGNALS)),
                    "phase": self.rng.choice(["pack", "upload"]), "which": self.rng.randint(1, 2),
                    "delay": self.rng.uniform(0.0, 1.0)}
        if kind == "server":
            server = self.rng.choice(["refuse", "drop-control", "drop-data"])
            if server == "refuse":
                fault = {"kind": "refuse", "command": self.rng.choice(REFUSED_COMMANDS),
                         "code": self.rng.choice(REPLY_CODES), "occurrence": self.rng.randint(1, 3),
                         "always": self.rng.random() < 0.3}
            elif server == "drop-control":
                fault = {"kind": "drop-control", "byte": self.rng.randint(0, 2500)}
            else:
                # Without a reply the client waits for one until its time limit.
                fault = {"kind": "drop-data", "bytes": self.rng.randint(0, 800_000),
                         "reply": self.rng.random() < 0.75}
            return {"kind": "server", "server": fault}
        if kind == "full":
            return {"kind": "full", "free": self.rng.randint(0, 2_500_000)}
        if kind == "twice":
            return {"kind": "twice"}
        return {"kind": "source", "source": self.rng.choice(["change", "rename"]),
                "folder": self.rng.choice(["docs", "photos"])}

    def describe(self, fault):
        kind = fault["kind"]
        if kind == "signal":
            return "%s during %s %d (+%.2f s)%s" % (
                fault["signal"], fault["phase"], fault["which"], fault["delay"],
                "" if fault.get("sent") else ", after the run had ended")
        if kind == "server":
            s = fault["server"]
            if s["kind"] == "refuse":
                return "server refuses %s #%d with %d%s" % (s["command"], s["occurrence"], s["code"],
                                                            " always" if s["always"] else "")
            if s["kind"] == "drop-control":
                return "server drops the control connection at reply byte %d" % s["byte"]
            return "server drops the upload after %d bytes%s" % (
                s["bytes"], "" if s["reply"] else " without a reply")
        if kind == "full":
            return "output folder with %d bytes free" % fault["free"]
        if kind == "twice":
            return "a second run at the same moment"
        return "source %s: %s" % (fault["folder"], fault["source"])

    def fill_full_fs(self, free):
        for entry in os.listdir(self.full):
            path = os.path.join(self.full, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        stat = os.statvfs(self.full)
        available = stat.f_bavail * stat.f_frsize
        with open(os.path.join(self.full, "filler"), "wb") as f:
            f.write(b"\0" * max(0, available - free))

    # -- one run --

    def environment(self, run_folder):
        env = dict(os.environ)
        for key in ("HOME", "XDG_CONFIG_HOME", "TMPDIR"):
            env.pop(key, None)
        env["HOME"] = os.path.join(run_folder, "home")
        env["XDG_CONFIG_HOME"] = os.path.join(run_folder, "config")
        env["TMPDIR"] = os.path.join(run_folder, "tmp")
        for key in ("HOME", "TMPDIR"):
            os.makedirs(env[key], exist_ok=True)
        user_data = os.path.join(env["XDG_CONFIG_HOME"], "Quorvel", "quorvel")
        os.makedirs(user_data, exist_ok=True)
        with open(os.path.join(user_data, "Environment.ini"), "w") as f:
            f.write("[Environment]\nArchivePassword=%s\n" % self.archive_password)
        return env

    def start(self, output, env, console):
        command = [self.quorvel, "-Log=Debug", "-ExitCode", "-Output=" + output + "/",
                   "-Input=" + os.path.join(self.scripts, "main.txt")]
        return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=console,
                                stderr=subprocess.STDOUT, cwd=self.work)

    def archiver_children(self, pid):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            return []
        found = []
        for child in children:
            try:
                with open("/proc/%d/comm" % child) as f:
                    if f.read().strip() == "7z":
                        found.append(child)
            except OSError:
                pass
        return found

    def inject_signal(self, process, fault, deadline):
        """Waits for the chosen Pack or upload, then sends the signal after the delay."""
        seen = set()
        while process.poll() is None and time.monotonic() < deadline:
            if fault["phase"] == "pack":
                seen.update(self.archiver_children(process.pid))
                if len(seen) >= fault["which"]:
                    break
            elif self.state.stores >= fault["which"]:
                break
            time.sleep(0.002)
        time.sleep(fault["delay"])
        if process.poll() is None:
            process.send_signal(SIGNALS[fault["signal"]])
            fault["sent"] = True

    def run_step(self, step, fault):
        run_folder = os.path.join(self.runs_folder, "%04d" % step)
        os.makedirs(run_folder)
        env = self.environment(run_folder)
        output = self.out
        if fault["kind"] == "full":
            output = self.full
            self.fill_full_fs(fault["free"])
        if fault["kind"] == "source":
            folder = os.path.join(self.data, fault["folder"])
            if fault["source"] == "rename":
                os.rename(folder, folder + ".gone")
                self.renamed = folder
            else:
                names = sorted(os.listdir(folder))
                self.write_file(fault["folder"] + "/" + self.rng.choice(names))
        self.state.begin_step(step, fault.get("server"))
        folders_before = set(self.backup_folders(output))
        consoles = [open(os.path.join(run_folder, "console%d.txt" % i), "wb")
                    for i in range(2 if fault["kind"] == "twice" else 1)]
        started = time.monotonic()
        deadline = started + self.args.bound
        processes = [self.start(output, env, c) for c in consoles]
        if fault["kind"] == "signal":
            self.inject_signal(processes[0], fault, deadline)
        results = []
        for process in processes:
            try:
                process.wait(timeout=max(0.1, deadline - time.monotonic()))
                results.append(process.returncode)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                results.append("hung")
        for c in consoles:
            c.close()
        self.wait_for_orphans()
        self.wait_for_server()
        elapsed = time.monotonic() - started
        new_folders = sorted(set(self.backup_folders(output)) - folders_before)
        return run_folder, results, new_folders, elapsed

    def archivers_left(self):
        """Archivers of this soak still running: a killed run leaves its archiver, which ends
        by itself (and may remove what it wrote) once it notices its output is gone."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip() != "7z":
                        continue
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if self.work.encode() in f.read():
                        with open("/proc/%s/stat" % entry) as f:
                            if not f.read().split(") ")[-1].startswith("Z"):
                                found.append(int(entry))
            except OSError:
                pass
        return found

    def wait_for_orphans(self):
        deadline = time.monotonic() + 60
        while self.archivers_left() and time.monotonic() < deadline:
            time.sleep(0.02)

    def wait_for_server(self):
        deadline = time.monotonic() + 5
        while self.state.open_transfers > 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.05)

    def backup_folders(self, output):
        if not os.path.isdir(output):
            return []
        return [os.path.join(output, e) for e in os.listdir(output)
                if os.path.isdir(os.path.join(output, e))]

    # -- invariants --

    def violation(self, step, number, text):
        self.violations += 1
        print("VIOLATION run %d (seed %d), invariant %d: %s" % (step, self.args.seed, number, text),
              flush=True)

    def archive_passes(self, path):
        digest = sha1_of(path)
        if digest in self.archives:
            return digest, self.archives[digest][1]
        result = subprocess.run(["7z", "t", "-p" + self.archive_password, path],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        return digest, result.returncode == 0

    def check_step(self, step, fault, run_folder, results, new_folders):
        sent = fault.get("sent", False)
        injected = SIGNALS[fault["signal"]] if fault["kind"] == "signal" and sent else None
        killed = injected == signal.SIGKILL
        # 5. Bounded, and ended by no signal but the injected one.
        for result in results:
            if result == "hung":
                self.violation(step, 5, "the run did not end within %.0f s" % self.args.bound)
            elif result < 0 and -result != injected:
                self.violation(step, 5, "the run ended by signal %d" % -result)
            elif result >= 0 and result not in (0, 1, 3):
                self.violation(step, 5, "exit code %d" % result)
        error = any(r == "hung" or r < 0 or r == 1 for r in results)
        success = all(r in (0, 3) for r in results)
        # 1. Archives left in the run's backup folders.
        archives = set()
        for folder in new_folders:
            for path in files_below(folder):
                if not path.endswith(".7z"):
                    continue
                digest, passes = self.archive_passes(path)
                self.archives.setdefault(digest, (step, passes))
                archives.add(digest)
                if not passes and not error and not killed:
                    self.violation(step, 1, "%s fails 7z t" % path)
        self.step_archives[step] = archives
        # 2. Copies on the server and in the mirror folder.
        self.check_copies(step, success)
        # 3. Whole log lines, and "Finished" at the end of every log of a run not killed.
        logs = [p for p in files_below(os.path.join(run_folder, "config")) if p.endswith(".log")]
        if not logs and not killed:
            self.violation(step, 3, "no log was written")
        for log in logs:
            self.check_log(step, log, killed)
        # 4. Nothing left in the private temporary folder, and the secrets nowhere.
        consoles = b"".join(open(p, "rb").read() for p in files_below(run_folder)
                            if os.path.basename(p).startswith("console"))
        if not killed and b"I/O Error" not in consoles:
            left = list(files_below(os.path.join(run_folder, "tmp")))
            if left:
                self.violation(step, 4, "left in the temporary folder: %s" % ", ".join(left))
        written = [p for p in files_below(run_folder) if os.path.basename(p) != "Environment.ini"]
        for folder in new_folders:
            written += list(files_below(folder))
        written += list(files_below(self.served)) + list(files_below(self.mirror))
        for path in written:
            try:
                with open(path, "rb") as f:
                    content = f.read()
            except OSError:
                continue
            for secret in self.secrets:
                if secret in content:
                    self.violation(step, 4, "a password stands in %s" % path)
                    break

    def check_copies(self, step, success):
        journal = dict(self.state.journal)
        for folder in (self.store, self.mirror):
            for path in files_below(folder):
                if not path.endswith(".7z"):
                    continue
                digest = sha1_of(path)
                known = self.archives.get(digest)
                if known is None or not known[1]:
                    self.violation(step, 2, "%s is %s" % (
                        path, "no archive any run made (partial?)" if known is None
                        else "an archive that fails 7z t"))
                    continue
                made = known[0]
                before = self.generation.get(path, 0)
                if made < before:
                    self.violation(step, 2, "%s went back from run %d's archive to run %d's"
                                   % (path, before, made))
                self.generation[path] = max(before, made)
                if folder == self.store and success:
                    last = journal.get(os.path.realpath(path))
                    if last is None or last[1] != digest:
                        self.violation(step, 2, "%s is not what the last upload stored" % path)
                    elif digest not in self.step_archives.get(last[0], set()):
                        self.violation(step, 2, "%s differs from the archive of run %d, which "
                                       "uploaded it" % (path, last[0]))

    def check_log(self, step, log, killed):
        with open(log, "rb") as f:
            content = f.read()
        if content and not content.endswith(b"\n"):
            self.violation(step, 3, "%s ends in a partial line" % log)
        lines = content.splitlines()
        messages = []
        for line in lines:
            try:
                text = line.decode("utf-8")
            except UnicodeDecodeError:
                self.violation(step, 3, "%s holds a line that is not UTF-8" % log)
                continue
            if text.startswith(";") or text.startswith("\ufeff;"):
                continue
            fields = text.split("\t", 2)
            if len(fields) != 3 or len(fields[1]) != 1:
                self.violation(step, 3, "%s holds a broken line: %r" % (log, text[:80]))
                continue
            messages.append(fields[2])
        if killed:
            return
        if not messages or messages[-1] != "Finished":
            self.violation(step, 3, "%s does not end with Finished" % log)
        if messages.count("Started") != messages.count("Finished"):
            self.violation(step, 3, "%s: %d runs started, %d finished" % (
                log, messages.count("Started"), messages.count("Finished")))

    def count(self, fault):
        kind = fault["kind"]
        if kind == "signal":
            kind = "%s during %s" % (fault["signal"], fault["phase"]) if fault.get("sent") \
                else "signal after the run"
        elif kind == "server":
            kind = "server: " + fault["server"]["kind"]
        elif kind == "source":
            kind = "source " + fault["source"]
        self.tally[kind] = self.tally.get(kind, 0) + 1

    # -- the whole soak --

    def run(self):
        self.set_up()
        started = time.monotonic()
        try:
            for step in range(1, self.args.runs + 1):
                self.change_data()
                fault = self.draw_fault()
                run_folder, results, new_folders, elapsed = self.run_step(step, fault)
                before = self.violations
                self.check_step(step, fault, run_folder, results, new_folders)
                self.count(fault)
                if self.args.verbose or self.violations > before:
                    print("run %d: %s -> %s (%.1f s)" % (step, self.describe(fault),
                                                         ", ".join(str(r) for r in results),
                                                         elapsed), flush=True)
        finally:
            self.tear_down()
        print("Faults: " + ", ".join("%s %d" % (k, n) for k, n in sorted(self.tally.items())))
        print("Seed %d, %.0f s" % (self.args.seed, time.monotonic() - started))
        print("%d runs, %d violations" % (self.args.runs, self.violations))
        return 1 if self.violations > 0 else 0


def main():
    args = parse_arguments()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 2**31)
    print("Soak of %d runs, seed %d" % (args.runs, args.seed), flush=True)
    sys.exit(Soak(args).run())


if __name__ == "__main__":
    main()
