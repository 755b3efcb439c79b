#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the tests, built on pyftpdlib.

It listens on a free port and writes that port to --port-file once it accepts connections.
It ends when its standard input reaches end of file (the test closed the pipe or died) or
after --max-seconds, whichever comes first, so it never outlives its test for long.

Run it with Debian's /usr/bin/python3, which sees the python3-pyftpdlib package.
"""

import argparse
import itertools
import os
import socket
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
    p.add_argument("--no-delete", action="store_true", help="the user may not delete files")
    p.add_argument("--no-rename-over", action="store_true",
                   help="refuse to rename over an existing file, as servers on Windows do")
    p.add_argument("--read-limit", type=int, default=0,
                   help="read uploads at this many bytes per second at most")
    p.add_argument("--misbehave", choices=["slow-listing", "flood", "trickle-reply"],
                   help="a hand-made server that logs anyone in and then: sends listings at "
                        "--rate bytes per second forever, answers LIST with endless "
                        "preliminary reply lines, or trickles the reply to CWD forever")
    p.add_argument("--rate", type=float, default=5, help="bytes per second for slow-listing")
    p.add_argument("--max-seconds", type=float, default=600)
    p.add_argument("--log", help="log file (default: warnings to standard error)")
    return p.parse_args()


def reset_connection(channel):
    """Closes a connection with a reset, as a network failure ends it."""
    try:
        channel.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    channel.close()


def handler_classes(args):
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        control, data = TLS_FTPHandler, TLS_DTPHandler
    elif args.read_limit:
        control, data = FTPHandler, ThrottledDTPHandler
        data.read_limit = args.read_limit
    else:
        control, data = FTPHandler, DTPHandler

    drop = {"armed": args.drop_upload_after > 0}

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
            if (drop["armed"] and self.receive and not self._closed
                    and self.tot_bytes_received > args.drop_upload_after):
                drop["armed"] = False
                reset_connection(self)

    short = {"armed": args.short_store > 0}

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

    class TimesFS(AbstractedFS):
        def open(self, filename, mode):
            file = super().open(filename, mode)
            if "w" in mode and short["armed"]:
                short["armed"] = False
                return ShortFile(file, args.short_store)
            return file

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

        def format_list(self, *a, **kw):
            return self._with_gmt(not args.local_times, super().format_list, *a, **kw)

        def format_mlsx(self, *a, **kw):
            return self._with_gmt(True, super().format_mlsx, *a, **kw)

    class Handler(control):
        def ftp_RNTO(self, path):
            if args.no_rename_over and os.path.exists(path):
                self.respond("550 File exists.")
                return None
            return super().ftp_RNTO(path)

        dtp_handler = DroppingDTPHandler
        abstracted_fs = TimesFS
        timeout = 60
        auth_failed_timeout = 0.1  # pyftpdlib waits 3 s after a wrong password
        permit_privileged_ports = False

    refused = set()
    if args.no_mlsd:
        refused |= {"MLSD", "MLST"}
    if args.refuse_port:
        refused |= {"PORT", "EPRT"}
    if refused:
        Handler.proto_cmds = {k: v for k, v in control.proto_cmds.items() if k not in refused}
    if args.tls_cert:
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
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    perm = "elrafmwMT" if args.no_delete else "elradfmwMT"
    authorizer.add_user(args.user, args.password, args.root, perm=perm)
    handler = handler_classes(args)
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    write_port(args.port_file, server.socket.getsockname()[1])
    server.ioloop.call_later(args.max_seconds, os._exit, 0)
    server.serve_forever(timeout=0.2, handle_exit=False)
    os._exit(0)


if __name__ == "__main__":
    main()
