#!/usr/bin/env python3
"""Prints the command lines of the README's Windows steps, one per line, as a command prompt
would run them: each line of a ```bat block, and for a schtasks line the command that the task
starts (its /TR value, in which \\" stands for a quote). The release check runs them as written.
Usage: readme-windows-commands.py README.md"""
import re
import sys


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    section = text.split("### Using Quorvel on Windows", 1)[1].split("\n### ", 1)[0]
    for block in re.findall(r"```bat\n(.*?)```", section, re.S):
        for line in block.splitlines():
            line = line.strip()
            if not line:
                continue
            task = re.search(r'/TR "((?:[^"\\]|\\.)*)"', line)
            print(task.group(1).replace('\\"', '"') if task else line)


main()
