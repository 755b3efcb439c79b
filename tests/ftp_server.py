#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the tests, built on pyftpdlib.

It listens on a free port and writes that port to --port-file once it accepts connections.
It ends when its standard input reaches end of file (the test closed the pipe or died) or
after --max-seconds, whichever comes first, so it never outlives its test for long.

It can misbehave as servers in the field do, each fault set per run (see Misbehaviour, which
the soak changes between runs): refuse RNTO with a plain 550 always or over an existing file,
refuse commands such as RNFR, RNTO or DELE entirely, keep only a part of uploads and still
answer 226, report wrong sizes, answer slowly, report file times years ahead, offer checksums
(HASH, XSHA256, XMD5, as ProFTPD's mod_digest answers them) right or wrong, hold look-alike
files of its user that a client must never touch (--plant), take names that differ only in case
for one file (--fold-case), leave connections beyond a number without a greeting, without
replies after the log-in, or refuse their log-in (--extra-cons-after), and close connections
that sent no command for a while (--idle-timeout).

Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib package.
"""

import argparse
import hashlib
import itertools
import os
import re
import socket
import stat
import struct
import sys
import threading
import time


def make_certificate(path):
    """Writes a throw-away self-signed certificate for localhost and 127.0.0.1 and its key to path."""
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1, DNS:localhost"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


# Names that look like the ones a backup client makes but belong to "the user" of the server:
# a client may never delete, rename or overwrite them.
LOOKALIKE_NAMES = ["weekly.7z.quorvel-0123abcd.tmp", "weekly.7z.quorvel-89abcdef.old",
                   "quorvel-time-probe.tmp", "quorvel-time-probe-0123abcd.tmp",
                   "quorvel-time-probe.quorvel-0123abcd.tmp"]
LOOKALIKE_AGE = 2 * 24 * 3600  # old enough for any clean-up rule that goes by age
CHECKSUM_COMMANDS = ("HASH", "XSHA256", "XMD5")
HASH_ALGORITHMS = {"SHA-256": "sha256", "SHA-1": "sha1", "MD5": "md5"}
SECONDS_PER_YEAR = 365.25 * 24 * 3600


def lookalike_names(real_names=()):
    """The look-alike names planted beside real_names (names of files a client uploads)."""
    names = list(LOOKALIKE_NAMES)
    for name in real_names:
        names += [name + ".quorvel-0badf00d.tmp", name + ".quorvel-fedcba98.old"]
    return names


def plant_lookalikes(folder, real_names=(), seed=0):
    """Writes the look-alike user files into folder, dated two days back; returns path -> bytes."""
    import random
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    planted = {}
    for name in lookalike_names(real_names):
        path = os.path.join(folder, name)
        content = b"A file of the server's user, not of any backup: " + rng.randbytes(
            rng.randint(100, 5000))
        with open(path, "wb") as out:
            out.write(content)
        old = time.time() - LOOKALIKE_AGE
        os.utime(path, (old, old))
        planted[path] = content
    return planted


class Misbehaviour:
    """What the server does wrong. The command line sets it once; the soak changes it between
    runs of the client (the handlers read it on every command)."""

    DEFAULTS = {
        "refuse_rnto": "never",    # RNTO answered 550: "never", "always" or "existing" target
        "refused": (),             # commands refused entirely, with refuse_code
        "refuse_code": 550,
        "drop_upload_after": 0,    # reset the first upload that passes this many bytes
        "short_store": 0,          # keep this many bytes of the first upload, report it whole
        "short_rate": 0.0,         # share of uploads that keep only a part, reported whole
        "size_offset": 0,          # added to every file size the server reports
        "reply_delay": 0.0,        # seconds before every reply
        "serial_replies": False,   # reply_delay taken by one connection at a time
        "future_years": 0,         # file times reported this many years ahead
        "checksums": (),           # offered among HASH, XSHA256, XMD5
        "wrong_checksum": False,   # checksums answered wrongly
        "list_only": False,        # no MLSD or MLST: listings by LIST only
    }

    def __init__(self, seed=0, **settings):
        import random
        self.rng = random.Random(seed)
        self.lock = threading.Lock()
        self.reply_lock = threading.Lock()
        self.set(**settings)

    def set(self, **settings):
        """Starts afresh from the honest server with the settings given."""
        unknown = set(settings) - set(self.DEFAULTS)
        if unknown:
            raise ValueError("unknown misbehaviour: %s" % ", ".join(sorted(unknown)))
        for name, default in self.DEFAULTS.items():
            setattr(self, name, settings.get(name, default))
        self.refused = {c.upper() for c in self.refused}
        self.checksums = [c.upper() for c in self.checksums]
        self.drop_armed = self.drop_upload_after > 0
        self.short_armed = self.short_store > 0

    def describe(self):
        changed = []
        for name, default in self.DEFAULTS.items():
            value = getattr(self, name)
            if isinstance(value, (set, list)):
                if value:
                    changed.append("%s=%s" % (name, ",".join(sorted(value))))
            elif value != default:
                changed.append("%s=%s" % (name, value))
        return ", ".join(changed) or "honest"

    def take(self, flag):
        """True once for an armed first-upload fault."""
        with self.lock:
            armed = getattr(self, flag)
            setattr(self, flag, False)
            return armed

    def shortens_upload(self):
        with self.lock:
            return self.short_rate > 0 and self.rng.random() < self.short_rate

    def time_shift(self):
        return self.future_years * SECONDS_PER_YEAR


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--root", help="folder served as /")
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--port-file", help="where to write the port once listening")
    p.add_argument("--tls-cert", help="PEM with certificate and key: require explicit TLS")
    p.add_argument("--make-cert", help="write a self-signed certificate to this file and exit")
    p.add_argument("--drop-upload-after", type=int, default=0,
                   help="cut the data connection of the first upload that passes this many bytes")
    p.add_argument("--local-times", action="store_true",
                   help="LIST shows the server's local time (MLSD stays UTC)")
    p.add_argument("--timezone", help="TZ of the server process")
    p.add_argument("--no-mlsd", action="store_true", help="offer LIST only")
    p.add_argument("--silent", action="store_true",
                   help="accept connections but never answer (for time-outs)")
    p.add_argument("--refuse-port", action="store_true",
                   help="refuse PORT and EPRT: only passive data connections work")
    p.add_argument("--short-store", type=int, default=0,
                   help="keep only this many bytes of the first upload, and report it complete")
    p.add_argument("--short-rate", type=float, default=0.0,
                   help="share of uploads (0 to 1; 1: every upload) that keep only a part of "
                        "their bytes, reported complete")
    p.add_argument("--no-delete", action="store_true", help="the user may not delete files")
    p.add_argument("--no-rename-over", action="store_true",
                   help="refuse to rename over an existing file (550), as servers on Windows do; "
                        "the same as --refuse-rnto existing")
    p.add_argument("--refuse-rnto", choices=["never", "always", "existing"], default="never",
                   help="answer RNTO with a plain 550 always, or when the target exists")
    p.add_argument("--refuse", action="append", default=[], metavar="COMMAND",
                   help="refuse this command entirely (RNFR, RNTO, DELE, ...); repeatable")
    p.add_argument("--refuse-code", type=int, default=550, help="the reply code of --refuse")
    p.add_argument("--size-offset", type=int, default=0,
                   help="add this to every file size reported (SIZE, MLST, MLSD, LIST)")
    p.add_argument("--reply-delay", type=float, default=0.0,
                   help="wait this many seconds before every reply")
    p.add_argument("--serial-replies", action="store_true",
                   help="one connection at a time takes its --reply-delay, as a server that "
                        "serves one command at a time")
    p.add_argument("--future-years", type=int, default=0,
                   help="report file times this many years ahead (MDTM, MLST, MLSD, LIST)")
    p.add_argument("--checksums", default="",
                   help="offer these checksum commands in FEAT, a list with commas of HASH, "
                        "XSHA256, XMD5")
    p.add_argument("--wrong-checksum", action="store_true", help="answer checksums wrongly")
    p.add_argument("--plant", metavar="FOLDER",
                   help="write look-alike user files into this folder (below --root) at start")
    p.add_argument("--plant-beside", action="append", default=[], metavar="NAME",
                   help="with --plant: also look-alikes of this real name; repeatable")
    p.add_argument("--one-loop", action="store_true",
                   help="serve every client from one loop, as pyftpdlib's stock server does")
    p.add_argument("--max-cons-per-ip", type=int, default=0,
                   help="answer 421 to connections beyond this many from one address")
    p.add_argument("--extra-cons-after", type=int, default=0,
                   help="connections beyond this many from one address get --extra-cons")
    p.add_argument("--extra-cons", choices=["no-greeting", "mute", "login-530"],
                   default="no-greeting",
                   help="what they get: never a greeting, no reply after the log-in, or 530 "
                        "to the log-in")
    p.add_argument("--fold-case", action="store_true",
                   help="names that differ only in case are one file, as on Windows servers")
    p.add_argument("--idle-timeout", type=float, default=0,
                   help="answer 421 and close when a command comes more than this many seconds "
                        "after the last one, as servers close idle connections after some minutes")
    p.add_argument("--seed", type=int, default=0, help="seed of --short-rate's choices")
    p.add_argument("--read-limit", type=int, default=0,
                   help="read uploads at this many bytes per second at most")
    p.add_argument("--misbehave", choices=["slow-listing", "flood", "trickle-reply"],
                   help="a hand-made server that logs anyone in and then: sends listings at "
                        "--rate bytes per second forever, answers LIST with endless "
                        "preliminary reply lines, or trickles the reply to CWD forever")
    p.add_argument("--rate", type=float, default=5, help="bytes per second for slow-listing")
    p.add_argument("--max-seconds", type=float, default=600)
    p.add_argument("--log", help="log file (default: warnings to standard error)")
    args = p.parse_args()
    bad = [c for c in args.checksums.split(",") if c and c.upper() not in CHECKSUM_COMMANDS]
    if bad:
        p.error("unknown checksum command: %s" % ", ".join(bad))
    return args


def misbehaviour_from(args):
    return Misbehaviour(
        seed=args.seed,
        refuse_rnto="existing" if args.no_rename_over else args.refuse_rnto,
        refused=args.refuse, refuse_code=args.refuse_code,
        drop_upload_after=args.drop_upload_after, short_store=args.short_store,
        short_rate=args.short_rate, size_offset=args.size_offset, reply_delay=args.reply_delay,
        serial_replies=args.serial_replies, future_years=args.future_years,
        checksums=[c for c in args.checksums.split(",") if c], wrong_checksum=args.wrong_checksum)


def reset_connection(channel):
    """Closes a connection with a reset, as a network failure ends it."""
    try:
        channel.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    channel.close()


class ShortFile:
    """A file that keeps only the first bytes written to it, like a faulty disk or server."""

    def __init__(self, file, limit):
        self._file, self._left = file, limit

    def write(self, data):
        self._file.write(data[:max(0, self._left)])
        self._left -= len(data)
        return len(data)

    def __getattr__(self, name):
        return getattr(self._file, name)


class TruncatedFile:
    """A file that loses a random part of its end when closed (at least one byte of what was
    written), while the server still reports the upload complete."""

    def __init__(self, file, rng):
        self._file, self._rng, self._written = file, rng, 0

    def write(self, data):
        self._written += len(data)
        return self._file.write(data)

    def close(self):
        if not self._file.closed and self._written > 0:
            self._file.flush()
            self._file.truncate(self._rng.randrange(0, self._written))
        self._file.close()

    def __getattr__(self, name):
        return getattr(self._file, name)


def digest_of(path, algorithm, wrong):
    digest = hashlib.new(algorithm)
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    text = digest.hexdigest()
    if wrong:
        text = ("1" if text[0] == "0" else "0") + text[1:]
    return text


def misbehaving_filesystem(behaviour, args_local_times=False, fold_case=False):
    """The file system view of the server: wrong sizes, future times, short uploads, names
    that differ only in case taken for one (stored in lower case)."""
    from pyftpdlib.filesystems import AbstractedFS

    class MisbehavingFS(AbstractedFS):
        def ftp2fs(self, ftppath):
            return super().ftp2fs(ftppath.lower() if fold_case else ftppath)

        def open(self, filename, mode):
            file = super().open(filename, mode)
            if "w" not in mode:
                return file
            if behaviour.take("short_armed"):
                return ShortFile(file, behaviour.short_store)
            if behaviour.shortens_upload():
                return TruncatedFile(file, behaviour.rng)
            return file

        def _reported(self, st):
            if not (behaviour.size_offset or behaviour.future_years):
                return st
            values = list(st[:10])  # mode, ino, dev, nlink, uid, gid, size, atime, mtime, ctime
            if stat.S_ISREG(st.st_mode):
                values[6] = max(0, values[6] + behaviour.size_offset)
            values[8] = int(st.st_mtime + behaviour.time_shift())
            return os.stat_result(values)

        def stat(self, path):
            return self._reported(super().stat(path))

        def lstat(self, path):
            return self._reported(super().lstat(path))

        def getsize(self, path):
            return max(0, super().getsize(path) + behaviour.size_offset)

        def getmtime(self, path):
            return super().getmtime(path) + behaviour.time_shift()

        # pyftpdlib takes one flag for both; MLSD times are UTC by definition, LIST may be local.
        def _with_gmt(self, flag, generator_function, *a, **kw):
            channel = self.cmd_channel
            saved = channel.use_gmt_times
            channel.use_gmt_times = flag
            try:
                lines = list(generator_function(*a, **kw))
            finally:
                channel.use_gmt_times = saved
            return iter(lines)

        def format_list(self, basedir, listing, *a, **kw):
            lines = self._with_gmt(not args_local_times, super().format_list, basedir, listing,
                                   *a, **kw)
            if not behaviour.future_years:
                return lines
            # pyftpdlib shows a time of day for any time not six months back; "ls" shows the
            # year of a time in the future, which is what a far-future time must show.
            year = time.gmtime(time.time() + behaviour.time_shift()).tm_year
            return iter(re.sub(rb"^(\S+\s+\d+\s+\S+\s+\S+\s+\d+ \w{3} [ \d]\d) \d\d:\d\d ",
                               rb"\1  %d " % year, line) for line in lines)

        def format_mlsx(self, *a, **kw):
            return self._with_gmt(True, super().format_mlsx, *a, **kw)

    return MisbehavingFS


def handler_classes(args, behaviour, control=None, data=None):
    """The control and data connection handlers of a server that misbehaves as behaviour says.
    control and data are the pyftpdlib classes to build on (default: per args)."""
    from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
    if control is None:
        if args.tls_cert:
            from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
            control, data = TLS_FTPHandler, TLS_DTPHandler
        elif args.read_limit:
            control, data = FTPHandler, ThrottledDTPHandler
            data.read_limit = args.read_limit
        else:
            control, data = FTPHandler, DTPHandler

    class DroppingDTPHandler(data):
        # pyftpdlib drops a data connection that has something to read before the transfer
        # command arrived; a TLS client may start its handshake right after connecting.
        def readable(self):
            if getattr(self, "_ssl_requested", False) and not self._initialized:
                return True
            return super().readable()

        # Like a network failure: reset the connection in the middle of the upload.
        def handle_read_event(self):
            super().handle_read_event()
            if (behaviour.drop_armed and self.receive and not self._closed
                    and self.tot_bytes_received > behaviour.drop_upload_after
                    and behaviour.take("drop_armed")):
                reset_connection(self)

    class Handler(control):
        proto_cmds = dict(control.proto_cmds, **{
            name: dict(perm="r", auth=True, arg=True, help="Syntax: %s <SP> file-name" % name)
            for name in CHECKSUM_COMMANDS})

        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            self._hash_algorithm = "SHA-256"
            self._extra = None
            self._last_seen = time.monotonic()

        def handle(self):
            limit = getattr(args, "extra_cons_after", 0)
            if limit and self.server.ip_map.count(self.remote_ip) > limit:
                self._extra = args.extra_cons
            if self._extra == "no-greeting":
                return
            super().handle()

        # A command that comes after --idle-timeout without one (a transfer's end counts as
        # one) finds the connection closed, as on a server whose idle clock ran out meanwhile;
        # pyftpdlib's own clock stops while a data connection is open, which an active one is
        # from PORT on.
        def found_terminator(self):
            limit = getattr(args, "idle_timeout", 0)
            if limit and time.monotonic() - self._last_seen > limit:
                self.respond("421 Control connection timed out.")
                self.close_when_done()
                return
            super().found_terminator()
            self._last_seen = time.monotonic()

        def _on_dtp_close(self):
            super()._on_dtp_close()
            self._last_seen = time.monotonic()

        def respond(self, resp, *a, **kw):
            if behaviour.reply_delay > 0 and behaviour.serial_replies:
                with behaviour.reply_lock:
                    time.sleep(behaviour.reply_delay)
            elif behaviour.reply_delay > 0:
                time.sleep(behaviour.reply_delay)
            super().respond(resp, *a, **kw)

        def pre_process_command(self, line, cmd, arg):
            # pyftpdlib reads the commands it knows (and FEAT's) from the instance.
            self.proto_cmds = list_only_commands if behaviour.list_only else type(self).proto_cmds
            if self._extra == "mute" and self.authenticated:
                return
            if self._extra == "login-530" and cmd == "PASS":
                self.respond("530 Sorry, the maximum number of clients from your host are "
                             "already connected.")
                return
            if cmd in behaviour.refused:
                self.respond("%d %s refused." % (behaviour.refuse_code, cmd))
                return
            if cmd in CHECKSUM_COMMANDS and cmd not in behaviour.checksums:
                self.respond('500 Command "%s" not understood.' % cmd)
                return
            super().pre_process_command(line, cmd, arg)

        def ftp_FEAT(self, line):
            saved = self._extra_feats
            self._extra_feats = saved + [c for c in behaviour.checksums if c != "HASH"]
            if "HASH" in behaviour.checksums:
                self._extra_feats.append("HASH " + ";".join(
                    a + ("*" if a == self._hash_algorithm else "") for a in HASH_ALGORITHMS))
            try:
                super().ftp_FEAT(line)
            finally:
                self._extra_feats = saved

        def ftp_OPTS(self, line):
            words = line.split()
            if words and words[0].upper() == "HASH" and "HASH" in behaviour.checksums:
                if len(words) == 2 and words[1].upper() in HASH_ALGORITHMS:
                    self._hash_algorithm = words[1].upper()
                    self.respond("200 " + self._hash_algorithm)
                else:
                    self.respond("501 Unsupported algorithm.")
                return
            super().ftp_OPTS(line)

        def _checksum(self, path, algorithm):
            if not self.fs.isfile(self.fs.realpath(path)):
                self.respond("550 %s: No such file or directory" % self.fs.fs2ftp(path))
                return None
            return digest_of(path, algorithm, behaviour.wrong_checksum)

        def ftp_HASH(self, path):
            text = self._checksum(path, HASH_ALGORITHMS[self._hash_algorithm])
            if text is not None:
                self.respond("213 %s 0-%d %s %s" % (self._hash_algorithm, os.path.getsize(path),
                                                     text, self.fs.fs2ftp(path)))

        # mod_digest's XSHA256 and XMD5 compute nothing for an empty file (its HASH does).
        def _refuses_empty(self, cmd, path):
            if self.fs.isfile(self.fs.realpath(path)) and os.path.getsize(path) == 0:
                self.respond("501 %s requires end (0) greater than start (0)" % cmd)
                return True
            return False

        def ftp_XSHA256(self, path):
            text = None if self._refuses_empty("XSHA256", path) else self._checksum(path, "sha256")
            if text is not None:
                self.respond("250 " + text.upper())

        def ftp_XMD5(self, path):
            text = None if self._refuses_empty("XMD5", path) else self._checksum(path, "md5")
            if text is not None:
                self.respond("250 " + text.upper())

        def ftp_RNTO(self, path):
            if behaviour.refuse_rnto == "always" or (
                    behaviour.refuse_rnto == "existing" and os.path.exists(path)):
                self._rnfr = None
                self.respond("550 File exists." if os.path.exists(path) else "550 Rename refused.")
                return None
            return super().ftp_RNTO(path)

        dtp_handler = DroppingDTPHandler
        abstracted_fs = misbehaving_filesystem(behaviour, getattr(args, "local_times", False),
                                               getattr(args, "fold_case", False))
        timeout = 60
        auth_failed_timeout = 0.1  # pyftpdlib waits 3 s after a wrong password
        permit_privileged_ports = False

    refused = set()
    if getattr(args, "no_mlsd", False):
        refused |= {"MLSD", "MLST"}
    if getattr(args, "refuse_port", False):
        refused |= {"PORT", "EPRT"}
    if refused:
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k not in refused}
    list_only_commands = {k: v for k, v in Handler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    if getattr(args, "tls_cert", None):
        from OpenSSL import SSL
        # TLS 1.3 session tickets that the server sends on a data connection stay unread by an
        # uploading client (curl), whose close then resets the connection; pyftpdlib then drops
        # the end of the upload and still reports it complete. TLS 1.2 sends none.
        Handler.ssl_options = control.ssl_options | SSL.OP_NO_TICKET | SSL.OP_NO_TLSv1_3
        Handler.certfile = args.tls_cert
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    return Handler


def write_port(path, port):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write("%d\n" % port)
    os.replace(temporary, path)


def serve_silently(args):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    write_port(args.port_file, listener.getsockname()[1])
    held = []
    listener.settimeout(0.2)
    deadline = time.monotonic() + args.max_seconds
    while time.monotonic() < deadline:
        try:
            held.append(listener.accept()[0])
        except socket.timeout:
            pass
    os._exit(0)


def misbehave(connection, args):
    """Serves one client of the hand-made misbehaving server (passive data connections only)."""
    try:
        serve_misbehaving_client(connection, args)
    except OSError:
        pass  # the client gave up, as it should


def serve_misbehaving_client(connection, args):
    data_listener = None

    def send(text):
        connection.sendall(text.encode())

    def forever(step, pause):
        while True:
            step()
            time.sleep(pause)

    reader = connection.makefile("rb")
    send("220 Misbehaving test server\r\n")
    for raw in reader:
        command = raw.decode("latin-1").strip()
        verb = command.split(" ")[0].upper()
        if args.log:
            with open(args.log, "a") as log:
                log.write("<- %s\n" % command)
        if verb == "USER":
            send("331 Password please\r\n")
        elif verb == "PASS":
            send("230 Logged in\r\n")
        elif verb == "CWD" and args.misbehave == "trickle-reply":
            send("250 ")
            forever(lambda: send("x"), 0.2)
        elif verb == "EPSV":
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            send("229 Entering Extended Passive Mode (|||%d|)\r\n"
                 % data_listener.getsockname()[1])
        elif verb in ("LIST", "MLSD", "NLST") and data_listener is not None:
            if args.misbehave == "flood":
                forever(lambda: send("150-Preparing the listing\r\n"), 0.01)
            data = data_listener.accept()[0]
            send("150 Here it comes\r\n")
            line = b"-rw-r--r-- 1 owner group 1 Jan  1 00:00 name\r\n"
            for i in itertools.count():
                data.sendall(line[i % len(line):i % len(line) + 1])
                time.sleep(1.0 / args.rate)
        elif verb in ("FEAT", "EPRT", "PORT", "MLST", "PASV"):
            send("500 Not understood\r\n")
        else:
            send("200 OK\r\n")


def serve_misbehaving(args):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    write_port(args.port_file, listener.getsockname()[1])
    listener.settimeout(0.2)
    deadline = time.monotonic() + args.max_seconds
    while time.monotonic() < deadline:
        try:
            connection = listener.accept()[0]
        except socket.timeout:
            continue
        threading.Thread(target=misbehave, args=(connection, args), daemon=True).start()
    os._exit(0)


def exit_at_end_of_input():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    args = parse_arguments()
    if args.make_cert:
        make_certificate(args.make_cert)
        return
    if args.timezone:
        os.environ["TZ"] = args.timezone
        time.tzset()
    threading.Thread(target=exit_at_end_of_input, daemon=True).start()
    if args.silent:
        serve_silently(args)
    if args.misbehave:
        serve_misbehaving(args)
    import logging
    logging.basicConfig(filename=args.log, level=logging.DEBUG if args.log else logging.WARNING)
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.servers import FTPServer, ThreadedFTPServer

    if args.plant:
        plant_lookalikes(os.path.join(args.root, args.plant), args.plant_beside, args.seed)
    authorizer = DummyAuthorizer()
    perm = "elrafmwMT" if args.no_delete else "elradfmwMT"
    authorizer.add_user(args.user, args.password, args.root, perm=perm)
    handler = handler_classes(args, misbehaviour_from(args))
    handler.authorizer = authorizer
    # A thread per client: a slow reply holds up only its own client, and the one-loop server
    # loses track of active data connections when several clients open them at once (an upload
    # then waits for good), which --one-loop shows.
    server_class = FTPServer if args.one_loop else ThreadedFTPServer
    server = server_class(("127.0.0.1", 0), handler)
    server.max_cons_per_ip = args.max_cons_per_ip
    write_port(args.port_file, server.socket.getsockname()[1])
    server.ioloop.call_later(args.max_seconds, os._exit, 0)
    server.serve_forever(timeout=0.2, handle_exit=False)
    os._exit(0)


if __name__ == "__main__":
    main()
