#!/usr/bin/python3
"""Checks that the test FTP server (ftp_server.py) misbehaves exactly as its options ask.

The soak and the C++ tests trust the server to do what it is told; this starts it once per
case of a table on 127.0.0.1, talks to it with ftplib, and compares the replies and the files
it keeps with what the case expects. Prints one line per case that fails and exits 1 if any did.
Each server ends with its input (closed here) or after 60 s.

Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib package.
"""

import ftplib
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ftp_server.py")
DATA = bytes(range(256)) * 400  # 102400 bytes
SHA256 = hashlib.sha256(DATA).hexdigest()
MD5 = hashlib.md5(DATA).hexdigest()


class Server:
    """ftp_server.py on a fresh folder with "old" (the old copy) and "new.tmp" (a new one)."""

    def __init__(self, work, options):
        self.root = os.path.join(work, "root")
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        for name in ("old", "new.tmp"):
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(DATA)
        port_file = os.path.join(work, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--root", self.root, "--port-file", port_file,
             "--max-seconds", "60"] + options, stdin=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.ftp = ftplib.FTP(timeout=20)
        with open(port_file) as f:
            self.ftp.connect("127.0.0.1", int(f.read()))
        self.ftp.login("tester", "secret")
        self.ftp.voidcmd("TYPE I")

    def reply(self, command):
        try:
            return self.ftp.sendcmd(command)
        except ftplib.all_errors as error:
            return str(error)

    def store(self, name, data=DATA):
        try:
            return self.ftp.storbinary("STOR " + name, io.BytesIO(data))
        except ftplib.all_errors as error:
            return str(error)

    def rename(self, source, target):
        first = self.reply("RNFR " + source)
        return first if not first.startswith("350") else self.reply("RNTO " + target)

    def size(self, name):
        path = os.path.join(self.root, name)
        return os.path.getsize(path) if os.path.exists(path) else None

    def close(self):
        try:
            self.ftp.close()
        finally:
            self.process.stdin.close()
            self.process.wait(timeout=10)


def listing(server):
    lines = []
    server.ftp.retrlines("LIST", lines.append)
    return "\n".join(lines)


# (options, what to do, what must be true of the result); the first case checks the honest server.
CASES = [
    ([], lambda s: s.rename("new.tmp", "old"), lambda s, r: r.startswith("250")),
    (["--no-rename-over"], lambda s: s.rename("new.tmp", "old"),
     lambda s, r: r.startswith("550 ") and s.size("new.tmp") == len(DATA)),
    (["--refuse-rnto", "existing"], lambda s: s.rename("new.tmp", "fresh"),
     lambda s, r: r.startswith("250")),
    (["--refuse-rnto", "always"], lambda s: s.rename("new.tmp", "fresh"),
     lambda s, r: r.startswith("550 ") and s.size("fresh") is None),
    (["--refuse", "RNFR", "--refuse-code", "502"], lambda s: s.reply("RNFR new.tmp"),
     lambda s, r: r.startswith("502 ")),
    (["--refuse", "RNTO"], lambda s: s.rename("new.tmp", "fresh"),
     lambda s, r: r.startswith("550 ") and s.size("new.tmp") == len(DATA)),
    (["--refuse", "DELE"], lambda s: s.reply("DELE old"),
     lambda s, r: r.startswith("550 ") and s.size("old") == len(DATA)),
    (["--short-rate", "1"], lambda s: [s.store("a"), s.store("b")],
     lambda s, r: all(x.startswith("226") for x in r) and s.size("a") < len(DATA)
     and s.size("b") < len(DATA)),
    (["--short-store", "10"], lambda s: [s.store("a"), s.store("b")],
     lambda s, r: s.size("a") == 10 and s.size("b") == len(DATA)),
    (["--size-offset", "-7"], lambda s: [s.reply("SIZE old"), s.reply("MLST old"), listing(s)],
     lambda s, r: r[0] == "213 %d" % (len(DATA) - 7) and "size=%d;" % (len(DATA) - 7) in r[1]
     and " %d " % (len(DATA) - 7) in r[2]),
    (["--future-years", "10"], lambda s: [s.reply("MDTM old"), s.reply("MLST old"), listing(s)],
     lambda s, r: r[0].startswith("213 %d" % (time.gmtime().tm_year + 10))
     and "modify=%d" % (time.gmtime().tm_year + 10) in r[1]
     and " %d old" % (time.gmtime().tm_year + 10) in r[2]),
    (["--reply-delay", "0.3"], lambda s: (time.monotonic(), s.reply("NOOP"), time.monotonic()),
     lambda s, r: r[2] - r[0] >= 0.3),
    (["--idle-timeout", "0.5"], lambda s: [s.reply("NOOP"), time.sleep(0.8), s.reply("NOOP")],
     lambda s, r: r[0].startswith("200") and r[2].startswith("421")),
    (["--checksums", "HASH,XSHA256,XMD5"],
     lambda s: [s.reply("FEAT"), s.reply("HASH old"), s.reply("OPTS HASH MD5"), s.reply("HASH old"),
                s.reply("XSHA256 old"), s.reply("XMD5 old")],
     lambda s, r: "HASH SHA-256*;" in r[0] and " XMD5" in r[0] and " XSHA256" in r[0]
     and r[1] == "213 SHA-256 0-%d %s /old" % (len(DATA), SHA256) and r[2] == "200 MD5"
     and r[3] == "213 MD5 0-%d %s /old" % (len(DATA), MD5) and r[4] == "250 " + SHA256.upper()
     and r[5] == "250 " + MD5.upper()),
    (["--checksums", "HASH,XSHA256,XMD5"],
     lambda s: [s.store("empty", b""), s.reply("HASH empty"), s.reply("XSHA256 empty"),
                s.reply("XMD5 empty")],
     lambda s, r: r[1] == "213 SHA-256 0-0 %s /empty" % hashlib.sha256(b"").hexdigest()
     and r[2].startswith("501 ") and r[3].startswith("501 ")),
    (["--checksums", "XMD5", "--wrong-checksum"],
     lambda s: [s.reply("FEAT"), s.reply("XMD5 old"), s.reply("HASH old")],
     lambda s, r: "HASH" not in r[0] and r[1].startswith("250 ") and r[1] != "250 " + MD5.upper()
     and r[2].startswith("500 ")),
    ([], lambda s: [s.reply("FEAT"), s.reply("XMD5 old")],
     lambda s, r: "XMD5" not in r[0] and r[1].startswith("500 ")),
    (["--plant", "store", "--plant-beside", "docs.7z"], lambda s: [os.path.basename(n) for n in s.ftp.nlst("store")],
     lambda s, r: {"weekly.7z.quorvel-0123abcd.tmp", "quorvel-time-probe.tmp",
                   "docs.7z.quorvel-0badf00d.tmp", "docs.7z.quorvel-fedcba98.old"} <= set(r)
     and time.time() - os.path.getmtime(os.path.join(s.root, "store/quorvel-time-probe.tmp"))
     > 24 * 3600),
]


def main():
    work = tempfile.mkdtemp(prefix="quorvel-ftp-server-check-")
    failed = 0
    try:
        for options, action, expected in CASES:
            server = Server(work, options)
            try:
                result = action(server)
                ok = expected(server, result)
            except Exception as error:  # a case that breaks is a failure to report, not a crash
                result, ok = repr(error), False
            finally:
                server.close()
            if not ok:
                failed += 1
                print("FAILED %s: %r" % (" ".join(options) or "(no options)", result), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d cases, %d failed" % (len(CASES), failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
