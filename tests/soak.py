#!/usr/bin/python3
"""Fault-injection soak of whole backup runs.

Runs the built quorvel many times on a small changing data set, with the real 7z and a
misbehaving server of one kind of target on 127.0.0.1 (--target; see soak_target.py for what a
kind provides, soak_ftp.py for FTP, soak_sftp.py for SFTP). Each run draws from a seeded generator what the server does
wrong in it (refused renames, short uploads reported complete, wrong sizes, ...) and one fault:
a signal (SIGKILL, SIGTERM, SIGINT) at a random moment of a Pack or an upload; a one-off fault
of the server (a connection dropped, a command refused with a 4xx/5xx reply, the server killed
during an upload); the output folder
on a nearly full file system (a small tmpfs, mounted when running as root); a second run started
at the same moment; a source file changed or a source folder renamed away.

The scripts name their sources as admins do: docs through a link to the folder, packed in two
Packs into one archive (the second adds a folder of extras, so a signal may hit a Pack that
updates a complete archive); photos as "photos/.", with the output folder inside it.

After every run it checks the invariants below and prints each violation; it ends with
"N runs, V violations" and exits 1 when V > 0. The same seed draws the same faults, so a
failure can be replayed.
  1  archives the run left in its backup folders pass "7z t", whatever ended the run (a Pack
     that fails or is killed leaves nothing under an archive's name); after a run not killed
     no backup folder holds a temporary archive (a later run removes what a killed one left);
  S3 a run that succeeded packed what its scripts name: the docs behind the link, the extras,
     the photos, and never the output folder or an earlier backup;
  2  copies on the server and in the mirror folder are whole archives, never older than before,
     and after a run that succeeded, what the run uploaded;
  3  logs hold whole lines and end with "Finished";
  4  nothing is left in the private temporary folder, no password stands in any file written;
  5  every run ends within --bound, by no signal but the injected one;
  6  the exit code and the console's summary line agree: 1 with failures counted, 3 with only
     warnings, 0 with neither (and no summary); a run that SIGTERM ended counts a failure;
  S1 every real name on the server and in the mirror folder holds a complete archive of this or
     an earlier run, and a real name never disappears (a killed run may leave it under its aside
     name until the next run);
  S2 files of the server's user, look-alikes of our temporary names among them, are never
     deleted or changed, on the server and in the mirror folder.

Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib package.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import ftp_server
from soak_ftp import FtpTarget
from soak_sftp import SftpTarget
from soak_target import REAL_NAME, LocalFolder

ARCHIVE_PASSWORD_LENGTH = 32
SIGNALS = {"SIGKILL": signal.SIGKILL, "SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT}
FULL_FS_SIZE = 16 * 1024 * 1024
TARGETS = {"ftp": FtpTarget, "sftp": SftpTarget}
# Plain files of the server's user, beside the look-alikes of ftp_server.lookalike_names().
USER_FILES = ["notes.txt", "archive-2019.7z", "user/report.pdf"]
# Two Copies to the server per run, each with up to 37 s of pauses between its attempts and a
# minute of cleanup, besides packing and uploads at a slow link's speed: a run that takes longer
# has hung.
RUN_BOUND = 330.0


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=300)
    p.add_argument("--seed", type=int, default=None, help="default: drawn and printed")
    p.add_argument("--quorvel", required=True, help="the built program")
    p.add_argument("--work", help="work folder (default: a new temporary one, removed after)")
    p.add_argument("--bound", type=float, default=RUN_BOUND,
                   help="seconds a run may take before it counts as hung")
    p.add_argument("--target", choices=sorted(TARGETS), default="ftp",
                   help="the kind of target the runs copy to")
    p.add_argument("--honest", action="store_true",
                   help="the server misbehaves only by the one-off server faults")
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
        self.mirror = os.path.join(self.work, "mirror")
        # Inside the photos, which are packed as "photos/.": it must stay out of their archive.
        self.out = os.path.join(self.work, "data", "photos", "backups")
        self.docs_link = os.path.join(self.work, "docs-link")
        self.full = os.path.join(self.work, "full")
        self.runs_folder = os.path.join(self.work, "runs")
        self.full_mounted = False
        self.archives = {}          # sha1 -> (step, passes 7z t)
        self.step_archives = {}     # step -> set of sha1 of its local archives
        self.generation = {}        # copy path -> step of the archive it holds
        self.renamed = None         # a source folder renamed away, put back before the next run
        self.user_data = None       # the user data folder of the last run
        self.target = TARGETS[args.target]()
        self.mirror_files = LocalFolder(self.mirror)
        self.tally = {}             # fault kind -> runs

    # -- set-up --

    def set_up(self):
        for folder in (self.data, self.scripts, self.mirror, self.out, self.runs_folder, self.full):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(os.path.join(self.data, "docs"), exist_ok=True)
        os.makedirs(os.path.join(self.data, "photos"), exist_ok=True)
        os.makedirs(os.path.join(self.data, "extras"), exist_ok=True)
        self.write_doc("extras/extra.txt")
        os.symlink(os.path.join(self.data, "docs"), self.docs_link)
        for i in range(8):
            self.write_doc("docs/note%d.txt" % i)
        self.write_random("docs/draft.tmp", 2000)
        for i in range(3):
            self.write_random("photos/img%d.raw" % i, self.rng.randint(200_000, 600_000))
        self.target.start(self.work, "soak", self.ftp_password)
        address = self.target.address()
        user_files = {name: self.user_file(name) for name in
                      USER_FILES + ftp_server.lookalike_names()}
        self.target.plant_all(user_files)
        self.mirror_files.plant_all(user_files)
        with open(os.path.join(self.scripts, "main.txt"), "w") as f:
            f.write("# The weekly backup: each used script packs and copies its own archive.\n"
                    "Use docs.txt\nUse photos.txt\n")
        copies = "Copy %s\nCopy %s/\n" % (address, self.mirror)
        with open(os.path.join(self.scripts, "docs.txt"), "w") as f:
            f.write("Compression 3\nPassword %%ArchivePassword%%\nInclude %s\nExclude *.tmp\n"
                    "Pack\nInclude %s\nPack\n%s"
                    % (self.docs_link, os.path.join(self.data, "extras"), copies))
        with open(os.path.join(self.scripts, "photos.txt"), "w") as f:
            f.write("Compression 3\nPassword %%ArchivePassword%%\nInclude %s/.\nPack\n%s"
                    % (os.path.join(self.data, "photos"), copies))
        if os.geteuid() == 0:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % FULL_FS_SIZE, "tmpfs",
                            self.full], check=True)
            self.full_mounted = True
        else:
            print("Not root: no run on a nearly full file system.")

    def tear_down(self):
        self.target.stop()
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

    # -- the files of the user on the server and in the mirror folder --

    def user_file(self, name):
        return ("A file of the user, %s: " % name).encode() + self.rng.randbytes(
            self.rng.randint(100, 5000))

    def plant_beside_real_names(self):
        """Look-alikes of the temporary and aside names of every real name seen so far."""
        for files in (self.target, self.mirror_files):
            real = [n for n in files.holds() if REAL_NAME.search(n) and n not in files.planted]
            new = [n for n in ftp_server.lookalike_names(real)
                   if n not in ftp_server.LOOKALIKE_NAMES and n not in files.planted]
            files.plant_all({n: self.user_file(n) for n in new})

    # -- the changing data set --

    def change_data(self):
        if self.renamed is not None:
            os.rename(self.renamed + ".gone", self.renamed)
            self.renamed = None
        folder = self.rng.choice(["docs", "photos"])
        names = self.source_files(folder)
        action = self.rng.choice(["change", "change", "add", "remove"])
        if action == "remove" and len(names) > 2:
            os.remove(os.path.join(self.data, folder, self.rng.choice(names)))
        elif action == "add" or not names:
            name = "%s/new%d.%s" % (folder, self.rng.randint(0, 999), "txt" if folder == "docs" else "raw")
            self.write_file(name)
        else:
            self.write_file(folder + "/" + self.rng.choice(names))

    def source_files(self, folder):
        """The files of a source folder (the photos hold the output folder too)."""
        path = os.path.join(self.data, folder)
        return sorted(n for n in os.listdir(path) if os.path.isfile(os.path.join(path, n)))

    def write_file(self, relative):
        if relative.startswith("docs/"):
            self.write_doc(relative)
        else:
            self.write_random(relative, self.rng.randint(100_000, 600_000))

    # -- faults --

    def draw_fault(self):
        """The run's one fault, and what the server does wrong in it (under "misbehaviour")."""
        misbehaviour = {} if self.args.honest else self.target.draw(self.rng)
        fault = self.draw_one_fault()
        fault["misbehaviour"] = misbehaviour
        return fault

    def draw_one_fault(self):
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
            return {"kind": "server", "server": self.target.draw_fault(self.rng)}
        if kind == "full":
            return {"kind": "full", "free": self.rng.randint(0, 2_500_000)}
        if kind == "twice":
            return {"kind": "twice"}
        source = self.rng.choice(["change", "rename"])
        # Renaming the photos would take the output folder with them.
        return {"kind": "source", "source": source,
                "folder": "docs" if source == "rename" else self.rng.choice(["docs", "photos"])}

    def describe(self, fault):
        server = self.target.describe(fault["misbehaviour"], fault.get("server"))
        kind = fault["kind"]
        if kind == "server":
            return server
        return "%s; %s" % (self.describe_one_fault(fault), server)

    def describe_one_fault(self, fault):
        kind = fault["kind"]
        if kind == "signal":
            return "%s during %s %d (+%.2f s)%s" % (
                fault["signal"], fault["phase"], fault["which"], fault["delay"],
                "" if fault.get("sent") else ", after the run had ended")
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
        # A user's data folder stays from run to run (the journal of transfers lives there);
        # each run gets a copy of the last one's, without its logs, which are checked per run.
        if self.user_data is not None:
            shutil.copytree(self.user_data, user_data, dirs_exist_ok=True,
                            ignore=lambda folder, names: [n for n in names if n == "Log"])
        os.makedirs(user_data, exist_ok=True)
        self.user_data = user_data
        with open(os.path.join(user_data, "Environment.ini"), "w") as f:
            f.write("[Environment]\nArchivePassword=%s\n" % self.archive_password)
            for name, value in sorted(self.target.environment_values().items()):
                f.write("%s=%s\n" % (name, value))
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
            elif self.target.uploads_begun() >= fault["which"]:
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
                names = self.source_files(fault["folder"])
                self.write_file(fault["folder"] + "/" + self.rng.choice(names))
        self.target.begin_run(step, fault["misbehaviour"], fault.get("server"))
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
        self.target.settle()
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

    def backup_folders(self, output):
        if not os.path.isdir(output):
            return []
        return [os.path.join(output, e) for e in os.listdir(output)
                if os.path.isdir(os.path.join(output, e))]

    # -- invariants --

    def violation(self, step, invariant, text):
        self.violations += 1
        print("VIOLATION run %d (seed %d), invariant %s: %s" % (step, self.args.seed, invariant,
                                                              text), flush=True)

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
        self.check_outcome(step, run_folder, results, injected)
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
                if not passes:
                    self.violation(step, 1, "%s fails 7z t" % path)
        self.step_archives[step] = archives
        if not killed:
            self.check_no_temporary_archives(step)
        if success:
            self.check_selection(step, new_folders, fault["kind"] != "full")
        # 2, S1, S2. Copies and user files on the server and in the mirror folder.
        self.check_copies(step, success, injected is not None)
        self.plant_beside_real_names()
        # 3. Whole log lines, and "Finished" at the end of every log of a run not killed.
        logs = [p for p in files_below(os.path.join(run_folder, "config"))
                if p.endswith(".log") and os.path.basename(os.path.dirname(p)) == "Log"]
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
        for folder in self.target.served_folders() + [self.mirror]:
            written += list(files_below(folder))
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

    def check_outcome(self, step, run_folder, results, injected):
        """The exit code is what the summary line counted, as the counting table says."""
        for i, result in enumerate(results):
            if result == "hung" or result < 0:
                continue
            with open(os.path.join(run_folder, "console%d.txt" % i), "rb") as f:
                console = f.read().decode("utf-8", "replace")
            found = re.findall(r"(Error|Warning): Finished with (\d+) failures? and (\d+) "
                               r"warnings?;", console)
            if len(found) > 1:
                self.violation(step, 6, "%d summary lines" % len(found))
                continue
            failures, warnings = (int(found[0][1]), int(found[0][2])) if found else (0, 0)
            expected = 1 if failures else 3 if warnings else 0
            if found and (found[0][0] == "Error") != (failures > 0):
                self.violation(step, 6, "the summary is an %s line" % found[0][0])
            if found and expected == 0:
                self.violation(step, 6, "a summary line that counts nothing")
            if result != expected:
                self.violation(step, 6, "exit code %d, but the summary counts %d failures and %d "
                               "warnings" % (result, failures, warnings))
            if injected == signal.SIGTERM and i == 0 and result == 0:
                self.violation(step, 6, "a run ended by SIGTERM exited 0")

    def check_no_temporary_archives(self, step):
        for output in (self.out, self.full):
            for folder in self.backup_folders(output):
                for path in files_below(folder):
                    if ".quorvel-" in os.path.basename(path):
                        self.violation(step, 1, "a temporary archive is left: %s" % path)

    def listing(self, archive):
        result = subprocess.run(["7z", "l", "-ba", "-slt", "-p" + self.archive_password, archive],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        return {line[7:] for line in result.stdout.decode("utf-8", "replace").splitlines()
                if line.startswith("Path = ")}

    def check_selection(self, step, new_folders, inside_photos):
        """What the scripts name is in their archives, and no backup is. A run whose output
        folder is elsewhere (inside_photos false) packs the photos' backups folder as any other
        folder of the user: it is no folder of that run's backups."""
        wanted = {"docs.7z": ["docs/" + n for n in self.source_files("docs")
                              if not n.endswith(".tmp")] + ["extras/extra.txt"],
                  "photos.7z": self.source_files("photos")}
        for folder in new_folders:
            for name, entries in wanted.items():
                path = os.path.join(folder, name)
                if not os.path.exists(path):
                    self.violation(step, "S3", "%s is missing after a run that succeeded" % path)
                    continue
                listing = self.listing(path)
                missing = [e for e in entries if e not in listing]
                if missing:
                    self.violation(step, "S3", "%s lacks %s" % (path, ", ".join(missing)))
                backups = [e for e in listing if e.startswith("backups") or e.endswith(".7z")]
                if backups and inside_photos:
                    self.violation(step, "S3", "%s holds backups: %s"
                                   % (path, ", ".join(sorted(backups)[:3])))

    def check_copies(self, step, success, signalled):
        for files, where in ((self.target, "the server"), (self.mirror_files, "the mirror folder")):
            for invariant, text in files.check(self.archives, signalled):
                self.violation(step, invariant, "on %s: %s" % (where, text))
            for name, content in sorted(files.holds().items()):
                if REAL_NAME.search(name) and name not in files.planted:
                    self.check_copy(step, files, where, name, content, success)

    def check_copy(self, step, files, where, name, content, success):
        """A copy holds a run's archive, never an older one than before, and after a run that
        succeeded, what its last upload stored. (S1 has told of copies that are no archive.)"""
        digest = hashlib.sha1(content).hexdigest()
        known = self.archives.get(digest)
        if known is None or not known[1]:
            return
        key = (where, name)
        made, before = known[0], self.generation.get(key, 0)
        if made < before:
            self.violation(step, 2, "%s on %s went back from run %d's archive to run %d's"
                           % (name, where, before, made))
        self.generation[key] = max(before, made)
        if files is self.target and success:
            last = self.target.last_upload(name)
            if last is None or last[1] != digest:
                self.violation(step, 2, "%s is not what the last upload stored" % name)
            elif digest not in self.step_archives.get(last[0], set()):
                self.violation(step, 2, "%s differs from the archive of run %d, which "
                               "uploaded it" % (name, last[0]))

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
        for name in self.target.kinds(fault["misbehaviour"]):
            kind = "misbehaving server: " + name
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
