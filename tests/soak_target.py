"""The server side of the soak: one adapter per kind of backup target.

An adapter (a subclass of TargetKind) starts a misbehaving server of its kind on 127.0.0.1,
draws what the server does wrong in each run from the soak's seeded generator, and tells what
the server holds. The check of the last good copy and of the user's files (TargetKind.check) is
the same for every kind: it reads the server through the adapter and compares what it holds
with every archive the runs made so far and with the user files planted before.
"""

import hashlib
import os
import re
import time

# A real name of ours: an archive. Temporary and aside names carry a token after it.
REAL_NAME = re.compile(r"\.7z$")
ASIDE_NAME = re.compile(r"^(?P<real>.+\.7z)\.quorvel-[0-9a-f]{8}\.old$")
USER_FILE_AGE = 2 * 24 * 3600  # old enough for any clean-up rule that goes by age


def sha1_bytes(content):
    return hashlib.sha1(content).hexdigest()


def folder_holds(folder):
    """The files below a local folder: name relative to it (with "/") -> bytes."""
    held = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    held[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
            except OSError:
                pass  # gone meanwhile
    return held


def plant_file(folder, name, content):
    """Writes a file of the user below a local folder, dated USER_FILE_AGE back."""
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    old = time.time() - USER_FILE_AGE
    os.utime(path, (old, old))


class TargetKind:
    """A kind of backup target as the soak sees it. Subclasses implement the methods that raise
    NotImplementedError; names are paths relative to the folder the Copy writes into, with "/"."""

    name = "?"

    def __init__(self):
        self.planted = {}          # name -> bytes of the user files planted on the server
        self.real_names = {}       # real name -> sha1, after the last run
        self.pending_aside = set()  # real names a killed run left under an aside name

    # -- the server --

    def start(self, work, user, password):
        """Starts the server (work: a folder of its own to use); ends with the soak."""
        raise NotImplementedError

    def stop(self):
        raise NotImplementedError

    def address(self):
        """The Copy target of the scripts, password included, ending with "/"."""
        raise NotImplementedError

    def environment_values(self):
        """Named values the runs' Environment.ini holds for this kind (settings of the Copy)."""
        return {}

    def served_folders(self):
        """Local folders where the server keeps what it was sent (searched for passwords)."""
        raise NotImplementedError

    # -- faults --

    def draw(self, rng):
        """What the server does wrong in one run (a dict the adapter understands); drawn for
        every run, independent of the soak's one fault of the run."""
        raise NotImplementedError

    def draw_fault(self, rng):
        """A one-off server fault (a dict with "kind"), for runs whose fault is the server's."""
        raise NotImplementedError

    def describe(self, misbehaviour, fault=None):
        """A short text of a run's misbehaviour and, when given, its one-off fault."""
        raise NotImplementedError

    def kinds(self, misbehaviour):
        """Short names of what a run's misbehaviour holds, for the soak's tally."""
        return sorted(misbehaviour)

    def begin_run(self, step, misbehaviour, fault):
        """Sets the server up for run number step."""
        raise NotImplementedError

    # -- during and after a run --

    def uploads_begun(self):
        """Uploads begun in this run (the soak sends signals during the n-th)."""
        raise NotImplementedError

    def settle(self):
        """Waits (bounded) until the server has finished what the run began."""
        raise NotImplementedError

    def holds(self):
        """What the server holds below the Copy's folder: name -> bytes."""
        raise NotImplementedError

    def plant(self, name, content):
        """Writes a file of the server's user, dated USER_FILE_AGE back."""
        raise NotImplementedError

    def last_upload(self, name):
        """(run, sha1) of the last upload the server completed under a real name, or None."""
        raise NotImplementedError

    # -- the user's files and the last good copy --

    def plant_all(self, files):
        for name, content in files.items():
            self.plant(name, content)
            self.planted[name] = content

    def check(self, archives, signalled):
        """Returns (invariant, text) for every way the server breaks the last good copy or the
        user's files. archives: sha1 -> (run, passes "7z t") of every archive made so far;
        signalled: the run ended by a signal, which may leave a copy under its aside name."""
        found = []
        held = self.holds()
        for name, content in sorted(self.planted.items()):
            if name not in held:
                found.append(("S2", "the user's file %s was deleted or renamed" % name))
            elif held[name] != content:
                found.append(("S2", "the user's file %s was overwritten (%d bytes, were %d)"
                              % (name, len(held[name]), len(content))))
        real = {}
        for name, content in held.items():
            if name in self.planted or not REAL_NAME.search(name):
                continue
            digest = sha1_bytes(content)
            known = archives.get(digest)
            if known is None or not known[1]:
                found.append(("S1", "%s holds %d bytes that are %s" % (
                    name, len(content), "no archive any run made (a part?)" if known is None
                    else "an archive that fails 7z t")))
            real[name] = digest
        # Aside names (not the user's) that hold a complete archive, by their real names.
        asides = set()
        for name, content in held.items():
            match = ASIDE_NAME.match(name)
            if match and name not in self.planted and archives.get(sha1_bytes(content),
                                                                   (0, False))[1]:
                asides.add(match.group("real"))
        for name in sorted(set(self.real_names) - set(real) - self.pending_aside):
            if signalled and name in asides:
                self.pending_aside.add(name)
            else:
                found.append(("S1", "%s is gone: the last good copy was lost" % name))
        for name in sorted(self.pending_aside):
            if name in real:
                self.pending_aside.discard(name)
            elif not signalled or name not in asides:
                found.append(("S1", "%s is gone%s" % (name, " (its aside copy stayed a whole run)"
                                                       if name in asides else "")))
                self.pending_aside.discard(name)
        self.real_names = dict(real, **{n: self.real_names[n] for n in self.pending_aside
                                        if n in self.real_names})
        self.replant(held)
        return found

    def replant(self, held):
        """Puts back user files a faulty run removed or changed, so that later runs are checked
        against them too."""
        for name, content in self.planted.items():
            if held.get(name) != content:
                self.plant(name, content)


class LocalFolder(TargetKind):
    """A folder that a Copy writes into (no server): checked like a target's folder."""

    name = "folder"

    def __init__(self, folder):
        super().__init__()
        self.folder = folder

    def holds(self):
        return folder_holds(self.folder)

    def plant(self, name, content):
        plant_file(self.folder, name, content)
