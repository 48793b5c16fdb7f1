#!/usr/bin/env python3
"""include_direction.py against a small tree of its own: each wrong include
it must name, and the right ones it must let pass. A checker that reads the
build wrongly passes the real tree just as well, so it is tried here."""

import pathlib
import subprocess
import sys
import tempfile

checker = pathlib.Path(__file__).resolve().with_name("include_direction.py")

# Modules in order; high links mid alone, though mid links low.
cmake = {
    "CMakeLists.txt": "set(QUORIN_MODULES\n  low\n  mid\n  high\n  shell/forms\n)\n",
    "low/CMakeLists.txt": "quorin_library(quorin_low SOURCES a.cpp)\n",
    "mid/CMakeLists.txt": "quorin_library(quorin_mid SOURCES a.cpp\n  PUBLIC_DEPS quorin_low)\n",
    "high/CMakeLists.txt": "# links quorin_low through mid only\nquorin_library(quorin_high SOURCES a.cpp PRIVATE_DEPS quorin_mid)\n",
    "shell/forms/CMakeLists.txt": "quorin_library(quorin_shell_forms SOURCES a.cpp PUBLIC_DEPS quorin_high Qt6::Widgets)\n",
}

# A file and its include; what the checker must say of it (None: nothing).
cases = [
    ("high/a.cpp", '#include "mid/Mid.h"', None),
    ("high/a.cpp", '#include "high/Own.h"', None),
    ("high/a.cpp", '#include "Beside.h"', None),
    ("shell/forms/a.cpp", "#include <QWidget>", None),
    ("mid/a.cpp", '#include "high/High.h"', "mid includes high/High.h of high, which stands above it"),
    ("high/a.cpp", '#include "low/Low.h"', "high includes low/Low.h of low without linking quorin_low"),
    ("mid/a.cpp", "#  include <QString>", "mid includes the Qt header <QString>"),
    ("stray/a.cpp", "#include <string>", "stray/a.cpp: the folder is not a module"),
]

failures = []
for path, line, expected in cases:
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        for name, text in cmake.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text, encoding="utf-8")
        (src / path).parent.mkdir(parents=True, exist_ok=True)
        (src / path).write_text(line + "\n", encoding="utf-8")
        run = subprocess.run([sys.executable, str(checker), tmp], capture_output=True, text=True)
        said = run.stdout.strip()
        if expected is None and (run.returncode != 0 or said):
            failures.append(f"{path} with {line}: passes, but the checker said {said!r} ({run.returncode})")
        elif expected is not None and (run.returncode != 1 or expected not in said):
            failures.append(f"{path} with {line}: expected {expected!r}, the checker said {said!r} "
                            f"({run.returncode})")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
