"""The facts a host must know, read from falvoret.h itself.

The package never repeats a number the header states: the version and the
rebuild margins come from the header's `#define FALVORET_<NAME> <value>`
lines. An installed package carries a copy of the header beside its modules
(put there by setup.py or `cmake --install`); a source checkout reads
include/falvoret.h. Only the standard library is used, so that setup.py can
load this file on its own, before anything is built.
"""
from __future__ import annotations

import re
from pathlib import Path
from typing import Dict, Union

HEADER_NAME = "falvoret.h"

# `#define FALVORET_NAME 11` or `#define FALVORET_NAME "text"`, nothing after.
_DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+FALVORET_(\w+)[ \t]+(?:(\d+)|"([^"\\]*)")[ \t]*$',
                     re.MULTILINE)


def read_defines(text: str) -> Dict[str, Union[int, str]]:
    """Every `#define FALVORET_<NAME> <integer or string>` of `text`, by NAME."""
    return {name: int(number) if number else string
            for name, number, string in _DEFINE.findall(text)}


def header_path(package_dir: Path) -> Path:
    """The header an installed package carries, else the checkout's."""
    candidates = [package_dir / HEADER_NAME, package_dir.parent.parent / "include" / HEADER_NAME]
    for candidate in candidates:
        if candidate.is_file():
            return candidate
    raise ImportError("falvoret.h not found (looked for " + ", ".join(map(str, candidates)) + ")")


def header_facts(package_dir: Path, names: tuple) -> Dict[str, Union[int, str]]:
    """The defines `names` (without the FALVORET_ prefix) of the header for
    `package_dir`; ImportError naming the header when one is missing."""
    path = header_path(package_dir)
    defines = read_defines(path.read_text(encoding="utf-8"))
    missing = [name for name in names if name not in defines]
    if missing:
        raise ImportError(f"{path} defines no " + ", ".join("FALVORET_" + n for n in missing))
    return {name: defines[name] for name in names}
