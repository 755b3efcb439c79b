#!/usr/bin/env python3
"""Starts the test FTP servers (ftp_server.py) on the Linux side for the Windows tests under Wine.

A test writes NAME.req into the spool folder: one argument of ftp_server.py per line, paths as
Windows sees them. The launcher runs ftp_server.py with the paths made Linux paths again (Z: is
the root, C: the Wine prefix's drive_c), and ends it when NAME.req is deleted, writing NAME.gone.
Every option of ftp_server.py passes through as written, its faults (--refuse-rnto, --refuse,
--short-rate, --size-offset, --reply-delay, --future-years, --checksums, --plant, ...) included;
only arguments that are Windows paths change.
A file "stop" in the spool folder, or --max-seconds, ends the launcher and every server.
"""
import argparse
import os
import re
import subprocess
import sys
import time

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ftp_server.py")


def linux_path(arg, wineprefix):
    match = re.match(r"^([A-Za-z]):\\(.*)$", arg)
    if not match:
        return arg
    drive, rest = match.group(1).upper(), match.group(2).replace("\\", "/")
    if drive == "Z":
        return "/" + rest
    return os.path.join(wineprefix, "dosdevices", drive.lower() + ":", rest)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spool", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--max-seconds", type=int, default=3600)
    options = parser.parse_args()
    running = {}
    deadline = time.monotonic() + options.max_seconds
    stop = os.path.join(options.spool, "stop")
    try:
        while time.monotonic() < deadline and not os.path.exists(stop):
            for entry in os.listdir(options.spool):
                name, ext = os.path.splitext(entry)
                if ext == ".req" and name not in running:
                    with open(os.path.join(options.spool, entry), encoding="utf-8") as f:
                        args = [linux_path(a, options.wineprefix) for a in f.read().splitlines()]
                    running[name] = subprocess.Popen(
                        [sys.executable, SERVER] + args, stdin=subprocess.PIPE,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for name in list(running):
                if not os.path.exists(os.path.join(options.spool, name + ".req")):
                    process = running.pop(name)
                    process.stdin.close()  # the server ends when its input closes
                    try:
                        process.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                    open(os.path.join(options.spool, name + ".gone"), "w").close()
            time.sleep(0.05)
    finally:
        for process in running.values():
            process.kill()


if __name__ == "__main__":
    main()
