#!/usr/bin/env python3
"""The include direction of every folder of src/.

The modules are listed in src/CMakeLists.txt in dependency order; a file may
include headers of its own module and of modules listed before it, never of
one listed after it, and only of modules its CMakeLists.txt links directly.
Qt headers belong to the forms alone. Prints every offending line and exits
with 1 when there is one."""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
src = root / "src"

listing = (src / "CMakeLists.txt").read_text(encoding="utf-8")
block = re.search(r"set\(QUORIN_MODULES(.*?)\)", listing, re.S).group(1)
modules = block.split()
rank = {module: i for i, module in enumerate(modules)}
qt_modules = {"shell/forms"}


def module_of(relative: str):
    """The longest listed module that holds the path (shell/forms before shell)."""
    best = None
    for module in modules:
        if relative == module or relative.startswith(module + "/"):
            if best is None or len(module) > len(best):
                best = module
    return best


def linked_targets(module: str):
    """The target a module's CMakeLists.txt makes, and the targets it links."""
    text = (src / module / "CMakeLists.txt").read_text(encoding="utf-8")
    text = re.sub(r"#.*", "", text)
    made = re.search(r"(?:quorin_library|add_executable)\(\s*(\S+)", text).group(1)
    linked = set()
    for call in re.finditer(r"(?:quorin_library|target_link_libraries)\((.*?)\)", text, re.S):
        linked.update(token for token in call.group(1).split() if token.startswith("quorin_"))
    linked.discard(made)
    return made, linked


# Every listed module is a folder the build adds with its own CMakeLists.txt.
target_of = {}
links = {}
for module in modules:
    target_of[module], links[module] = linked_targets(module)

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
problems = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    relative = path.relative_to(src).as_posix()
    own = module_of(relative)
    if own is None:
        problems.append(f"{relative}: the folder is not a module of src/CMakeLists.txt")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = include.match(line)
        if not match:
            continue
        kind, header = match.groups()
        if kind == "<":
            if re.match(r"Q[A-Za-z]+$", header) and own not in qt_modules:
                problems.append(f"{relative}:{number}: {own} includes the Qt header <{header}>")
            continue
        target = module_of(header)
        if target is None:
            continue  # a header beside the file, or a generated one
        if rank[target] > rank[own]:
            problems.append(f"{relative}:{number}: {own} includes {header} of {target}, which stands above it")
        elif target != own and target_of.get(target) not in links.get(own, set()):
            problems.append(f"{relative}:{number}: {own} includes {header} of {target} without linking "
                            f"{target_of.get(target)} in its CMakeLists.txt")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
