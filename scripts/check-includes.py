#!/usr/bin/env python3
"""Checks the layering of the sources and the size of functions; run by CTest.

Reads every #include "..." of the units under lib/ and app/ (tests and fuzz targets are left
out: they may reach any layer) and fails on:
  - a cycle between folders of lib/ (shown as the include chain that closes it);
  - a unit of lib/ including a header of app/;
  - lib/files, lib/system or lib/data including the console messages (diag/uMsg.h): below the
    program, failures are returned or handed to the report the program installs;
and, outside tests, on a function over 60 lines in app/ or lib/net/ and a file over 500 lines
in app/ and lib/net/.

Usage: check-includes.py [--sizes] [ROOT]   (ROOT: the repository's folder, by default this
script's parent; --sizes lists the longest functions and the biggest files instead)
"""

import os
import re
import sys

MAX_FUNCTION_LINES = 60
MAX_FILE_LINES = 500
FUNCTION_FOLDERS = ("app", os.path.join("lib", "net"))
FILE_SIZE_FOLDERS = ("app", os.path.join("lib", "net"))
NO_CONSOLE_FOLDERS = ("files", "system", "data")
CONSOLE_HEADER = "diag/uMsg.h"

SCOPE_WORDS = r"\s*(template\s*<[^{]*?>\s*)?(namespace|class|struct|union|enum|extern)\b"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def is_test(path):
    name = os.path.basename(path)
    return name.endswith(("_test.cpp", "_fuzz.cpp"))


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(base, name)
                if not is_test(path):
                    yield os.path.relpath(path, root)


def resolve(root, including, header):
    """The repository path an include names: beside the including file, or from lib/."""
    for candidate in (os.path.join(os.path.dirname(including), header), os.path.join("lib", header)):
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.normpath(candidate)
    return None


def folder_of(path):
    parts = path.split(os.sep)
    return parts[1] if parts[0] == "lib" and len(parts) > 2 else None


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def check_layers(root, files):
    problems = []
    edges = {}  # (from folder, to folder) -> "file includes header", the first one met
    for path in files:
        for header in INCLUDE.findall(read(root, path)):
            target = resolve(root, path, header)
            if target is None:
                continue
            source_folder = folder_of(path)
            if path.startswith("lib" + os.sep) and target.startswith("app" + os.sep):
                problems.append(f"{path} includes {header}: lib/ must not include app/")
            if source_folder in NO_CONSOLE_FOLDERS and header == CONSOLE_HEADER:
                problems.append(
                    f"{path} includes {header}: lib/{source_folder} returns failures or hands "
                    "them to the installed report, it shows nothing itself")
            target_folder = folder_of(target)
            if source_folder and target_folder and source_folder != target_folder:
                edges.setdefault((source_folder, target_folder), f"{path} includes \"{header}\"")
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    reported = set()
    for start in sorted(graph):
        cycle = find_cycle(graph, start)
        if cycle and frozenset(cycle) not in reported:
            reported.add(frozenset(cycle))
            chain = [f"    {edges[(a, b)]}   ({a} -> {b})" for a, b in zip(cycle, cycle[1:] + cycle[:1])]
            problems.append("cycle between folders of lib/: " + " -> ".join(cycle + cycle[:1]) +
                            "\n" + "\n".join(chain))
    return problems, edges


def find_cycle(graph, start):
    """A path of folders from start back to start, or None."""
    stack = [(start, [start])]
    seen = set()
    while stack:
        node, path = stack.pop()
        for nxt in sorted(graph.get(node, ())):
            if nxt == start:
                return path
            if nxt not in seen:
                seen.add(nxt)
                stack.append((nxt, path + [nxt]))
    return None


def strip_code(text):
    """The text with comments, string and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = ")" + text[i + 2:open_paren] + '"'
            j = text.find(delimiter, open_paren)
            j = n if j < 0 else j + len(delimiter)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def is_function_head(statement):
    head = statement.strip()
    if "(" not in head:
        return False
    if re.match(SCOPE_WORDS, head) and not re.match(r"\s*extern\b", head):
        return False
    before_paren = re.sub(r"operator\s*\S+", "operator", head[:head.index("(")])
    return "=" not in before_paren


def brace_kind(statement):
    """What a brace opens outside a function: "function", "initialiser" or "scope"."""
    head = statement.rstrip()
    if re.match(SCOPE_WORDS, head) and "(" not in head:
        return "scope"
    if not is_function_head(head):
        # "= {", a braced value in a declaration; a class body or a namespace otherwise
        return "initialiser" if re.search(r"(=|,|\w\s*\[\s*\w*\s*\]|\w)\s*$", head) and \
            not re.match(SCOPE_WORDS, head) and head else "scope"
    # A member initialiser of a constructor: "Foo() : a_{a}" (not "Foo() const {").
    if re.search(r"\)\s*:(?!:)", head) and re.search(r"\w$", head) and \
            not re.search(r"\b(const|override|final|noexcept|mutable)$", head):
        return "initialiser"
    return "function"


def function_name(statement):
    head = statement.strip()
    m = re.search(r"([~\w:<>]+|operator\s*[^\s(]+)\s*\($", head[:head.index("(") + 1])
    return m.group(1) if m else head.split("(")[0].split()[-1]


def long_functions(text, limit=MAX_FUNCTION_LINES):
    """(name, first line, length) of every function body longer than limit."""
    code = strip_code(text)
    result = []
    kinds = []  # per open brace: "scope" (namespace, class, other outside functions) or "function"
    statement, statement_line = "", None
    line = 1
    function_start = None
    for c in code:
        if c == "\n":
            line += 1
        in_function = "function" in kinds
        if in_function:
            if c == "{":
                kinds.append("block")
            elif c == "}":
                kind = kinds.pop()
                if kind == "function":
                    name, first = function_start
                    length = line - first + 1
                    if length > limit:
                        result.append((name, first, length))
            continue
        if c == "{":
            kind = brace_kind(statement)
            kinds.append(kind)
            if kind == "function":
                function_start = (function_name(statement), statement_line or line)
            elif kind == "initialiser":
                statement += "{"  # a member initialiser or braced value: the statement goes on
                continue
            statement, statement_line = "", None
        elif c == "}":
            if kinds and kinds.pop() == "initialiser":
                statement += "}"
            else:
                statement, statement_line = "", None
        elif c == ";" or (c == ":" and statement.strip() in ("public", "protected", "private")):
            statement, statement_line = "", None
        else:
            if statement_line is None and not c.isspace():
                if c == "#":
                    continue
                statement_line = line
            statement += c
    return result


def strip_preprocessor(text):
    return re.sub(r"^\s*#.*$", "", text, flags=re.M)


def check_sizes(root):
    problems = []
    for folder in FUNCTION_FOLDERS:
        for path in sources(root, folder):
            text = read(root, path)
            for name, first, length in long_functions(strip_preprocessor(text)):
                problems.append(f"{path}:{first}: function {name} has {length} lines "
                                f"(at most {MAX_FUNCTION_LINES})")
    for folder in FILE_SIZE_FOLDERS:
        for path in sources(root, folder):
            lines = read(root, path).count("\n")
            if lines > MAX_FILE_LINES:
                problems.append(f"{path}: {lines} lines (at most {MAX_FILE_LINES})")
    return problems


def show_sizes(root):
    """The longest functions and the biggest files of the checked folders."""
    functions, files = [], []
    for folder in FUNCTION_FOLDERS:
        for path in sources(root, folder):
            text = read(root, path)
            files.append((text.count("\n"), path))
            for name, first, length in long_functions(strip_preprocessor(text), 0):
                functions.append((length, f"{path}:{first} {name}"))
    for length, where in sorted(functions, reverse=True)[:10]:
        print(f"{length:5} lines  {where}")
    for lines, path in sorted(files, reverse=True)[:10]:
        print(f"{lines:5} lines  {path}")


def main():
    if "--sizes" in sys.argv:
        sys.argv.remove("--sizes")
        show_sizes(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        return 0
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = list(sources(root, "lib")) + list(sources(root, "app"))
    problems, edges = check_layers(root, files)
    problems += check_sizes(root)
    if problems:
        for problem in problems:
            print("FAIL " + problem)
        print(f"check-includes: {len(problems)} problem(s)")
        return 1
    order = sorted({f"{a} -> {b}" for a, b in edges})
    print(f"check-includes: {len(files)} units, folders of lib/ point one way only "
          f"({', '.join(order)}); no function over {MAX_FUNCTION_LINES} lines in "
          f"{', '.join(FUNCTION_FOLDERS)}; no file over {MAX_FILE_LINES} lines in {', '.join(FILE_SIZE_FOLDERS)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
