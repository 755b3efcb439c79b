"""The soak's FTP target: the misbehaving test server of ftp_server.py, run inside the soak.

Each run draws what the server does wrong (ftp_server.Misbehaviour: refused renames, refused
commands, short uploads reported complete, wrong sizes, slow replies, far-future times, right
or wrong checksums, LIST only), and a run whose fault is the server's gets one more: a command
refused with a 4xx/5xx reply, the control connection cut at a byte of the replies, or an upload
cut after some bytes. Uploads go at a slow link's speed, long enough for a signal to hit them.
"""

import os
import socket
import threading
import time
import types

import ftp_server
from ftp_server import Misbehaviour, reset_connection
from soak_target import REAL_NAME, TargetKind, folder_holds, plant_file, sha1_bytes

REFUSED_COMMANDS = ["USER", "PASS", "CWD", "MKD", "PASV", "EPSV", "PORT", "EPRT", "LIST", "MLSD",
                    "MLST", "STOR", "RNFR", "RNTO", "DELE", "TYPE", "SIZE", "MDTM"]
REPLY_CODES = [421, 425, 426, 450, 451, 452, 500, 501, 502, 530, 550, 551, 552, 553]
UPLOAD_BYTES_PER_SECOND = 1024 * 1024
HONEST_SHARE = 0.35


def draw_misbehaviour(rng):
    """One or two of the faults of servers in the field, or none; a dict for Misbehaviour."""
    if rng.random() < HONEST_SHARE:
        return {}
    choices = {
        "rnto-always": lambda: {"refuse_rnto": "always"},
        "rnto-existing": lambda: {"refuse_rnto": "existing"},
        "no-rnfr": lambda: {"refused": ["RNFR"], "refuse_code": rng.choice([500, 502, 550])},
        "no-rnto": lambda: {"refused": ["RNTO"], "refuse_code": rng.choice([500, 502, 550, 553])},
        "no-dele": lambda: {"refused": ["DELE"], "refuse_code": rng.choice([502, 550])},
        "short": lambda: {"short_rate": rng.choice([1.0, 0.5, 0.2])},
        "size": lambda: {"size_offset": rng.choice([-1, 1, -1000, 4096])},
        "slow": lambda: {"reply_delay": rng.choice([0.02, 0.05, 0.1])},
        "future": lambda: {"future_years": rng.choice([5, 30])},
        "checksums": lambda: {"checksums": rng.sample(ftp_server.CHECKSUM_COMMANDS,
                                                      rng.randint(1, 3)),
                              "wrong_checksum": rng.random() < 0.3},
        "list-only": lambda: {"list_only": True},
    }
    settings = {}
    for key in rng.sample(sorted(choices), 1 if rng.random() < 0.7 else 2):
        for name, value in choices[key]().items():
            if name == "refused":
                value = sorted(set(settings.get("refused", [])) | set(value))
            settings[name] = value
    return settings


class RunState:
    """What the server saw in the current run; shared with its handler threads."""

    def __init__(self):
        self.lock = threading.RLock()
        self.fault = None       # the run's one-off fault, see FtpTarget.draw_fault
        self.step = 0
        self.journal = {}       # real path -> (run, sha1) of the last completed upload
        self.reply_bytes = 0
        self.stores = 0
        self.open_transfers = 0

    def begin(self, step, fault):
        with self.lock:
            self.step, self.fault = step, fault
            self.reply_bytes = self.stores = 0


def soak_handler(behaviour, state):
    """The misbehaving server's handlers with the one-off faults and the records of the soak."""
    from pyftpdlib.handlers import DTPHandler, FTPHandler
    options = types.SimpleNamespace(local_times=False)
    base = ftp_server.handler_classes(options, behaviour, FTPHandler, DTPHandler)

    class SoakDTPHandler(base.dtp_handler):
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
            # Each data connection has a thread of its own, which this holds up.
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

    class SoakHandler(base):
        dtp_handler = SoakDTPHandler
        timeout = 120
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
            super().pre_process_command(line, cmd, arg)

        def record(self, path):
            if os.path.isfile(path) and REAL_NAME.search(path):
                with open(path, "rb") as f:
                    digest = sha1_bytes(f.read())
                with state.lock:
                    state.journal[os.path.realpath(path)] = (state.step, digest)

        def on_file_received(self, file):
            self.record(file)

        def ftp_RNTO(self, path):
            # Two runs at once rename onto one name: what the name holds must be recorded
            # before another rename can replace it.
            with state.lock:
                result = super().ftp_RNTO(path)
                self.record(path)
            return result

    return SoakHandler


class FtpTarget(TargetKind):
    """FTP on pyftpdlib, misbehaving per run."""

    name = "ftp"

    def __init__(self):
        super().__init__()
        self.behaviour = Misbehaviour()
        self.state = RunState()
        self.server = None

    def start(self, work, user, password):
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.servers import ThreadedFTPServer
        import logging
        quiet = logging.getLogger("pyftpdlib")
        quiet.addHandler(logging.NullHandler())
        quiet.setLevel(logging.ERROR)
        quiet.propagate = False
        self.root = os.path.join(work, "server")
        self.folder = os.path.join(self.root, "store")
        os.makedirs(self.folder, exist_ok=True)
        authorizer = DummyAuthorizer()
        authorizer.add_user(user, password, self.root, perm="elradfmwMT")
        handler = soak_handler(self.behaviour, self.state)
        handler.authorizer = authorizer
        self.server = ThreadedFTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, kwargs={"timeout": 0.1},
                         daemon=True).start()
        self.url = "ftp://%s:%s@127.0.0.1:%d/store/" % (
            user, password, self.server.socket.getsockname()[1])

    def stop(self):
        if self.server is not None:
            self.server.close_all()

    def address(self):
        return self.url

    def served_folders(self):
        return [self.root]

    def draw(self, rng):
        return draw_misbehaviour(rng)

    def draw_fault(self, rng):
        server = rng.choice(["refuse", "drop-control", "drop-data"])
        if server == "refuse":
            return {"kind": "refuse", "command": rng.choice(REFUSED_COMMANDS),
                    "code": rng.choice(REPLY_CODES), "occurrence": rng.randint(1, 3),
                    "always": rng.random() < 0.3}
        if server == "drop-control":
            return {"kind": "drop-control", "byte": rng.randint(0, 2500)}
        # Without a reply the client waits for one until its time limit.
        return {"kind": "drop-data", "bytes": rng.randint(0, 800_000),
                "reply": rng.random() < 0.75}

    def describe(self, misbehaviour, fault=None):
        text = "server " + Misbehaviour(**misbehaviour).describe()
        if fault is None:
            return text
        if fault["kind"] == "refuse":
            return text + "; refuses %s #%d with %d%s" % (
                fault["command"], fault["occurrence"], fault["code"],
                " always" if fault["always"] else "")
        if fault["kind"] == "drop-control":
            return text + "; drops the control connection at reply byte %d" % fault["byte"]
        return text + "; drops the upload after %d bytes%s" % (
            fault["bytes"], "" if fault["reply"] else " without a reply")

    def kinds(self, misbehaviour):
        m = Misbehaviour(**misbehaviour)
        found = ["RNTO 550 " + m.refuse_rnto] if m.refuse_rnto != "never" else []
        found += ["%s refused" % c for c in sorted(m.refused)]
        found += [text for flag, text in ((m.short_rate, "short uploads"),
                                          (m.size_offset, "wrong sizes"),
                                          (m.reply_delay, "slow replies"),
                                          (m.future_years, "future times"),
                                          (m.list_only, "LIST only")) if flag]
        if m.checksums:
            found.append("wrong checksums" if m.wrong_checksum else "checksums")
        return found

    def begin_run(self, step, misbehaviour, fault):
        self.behaviour.set(**misbehaviour)
        self.state.begin(step, fault)

    def uploads_begun(self):
        return self.state.stores

    def settle(self):
        deadline = time.monotonic() + 5
        while self.state.open_transfers > 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.05)

    def holds(self):
        return folder_holds(self.folder)

    def plant(self, name, content):
        plant_file(self.folder, name, content)

    def last_upload(self, name):
        return self.state.journal.get(os.path.realpath(os.path.join(self.folder, name)))

