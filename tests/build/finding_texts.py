#!/usr/bin/env python3
"""One spelling for each finding text.

The reception's checks (src/checks, the out-of-territory protocol among them),
the budget's rules and its package tables write many of the same texts; a text that two of these
files spell each on its own is changed in one and silently not in the other.
Such a text belongs in checks/FindingTexts.h. Two string literals (adjacent
ones joined) spell the same text when they agree but for the blanks, colons,
semicolons and full stops around them. Prints each text spelled in more than
one file and exits with 1 when there is one."""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
src = root / "src"
files = sorted(p for p in (src / "checks").iterdir() if p.suffix in (".h", ".cpp"))
files += [src / "budget" / name for name in ("CheckRules.cpp", "BudgetAdmissibleChecks.cpp", "BudgetDbfTables.cpp")]

token = re.compile(r'//[^\n]*|/\*.*?\*/|\'(?:[^\'\\]|\\.)*\'|"((?:[^"\\\n]|\\.)*)"', re.S)
between = re.compile(r"\s*")
cyrillic = re.compile("[А-Яа-яЁё]")


def texts(text: str):
    """The string literals of a source, adjacent ones joined."""
    joined, end = None, -1
    for match in token.finditer(text):
        if match.group(1) is None:  # a comment or a character
            if joined is not None:
                yield joined
            joined = None
            continue
        if joined is not None and between.fullmatch(text, end, match.start()):
            joined += match.group(1)
        else:
            if joined is not None:
                yield joined
            joined = match.group(1)
        end = match.end()
    if joined is not None:
        yield joined


places = {}
for path in files:
    if not path.exists():
        continue
    for literal in texts(path.read_text(encoding="utf-8")):
        key = literal.strip(" .:;")
        if cyrillic.search(key) and len(key) >= 10:
            places.setdefault(key, set()).add(path.relative_to(src).as_posix())

problems = [f"{key!r}: {', '.join(sorted(where))}" for key, where in places.items() if len(where) > 1]
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
