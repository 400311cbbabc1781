"""Where the package finds the library, and what it says when it cannot."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import falvoret

PACKAGE_ROOT = Path(falvoret.__file__).resolve().parent.parent
CHECKOUT = PACKAGE_ROOT.parent


def run_python(code, **env_changes):
    env = {k: v for k, v in os.environ.items() if k != "FALVORET_LIBRARY"}
    env["PYTHONPATH"] = str(PACKAGE_ROOT)
    env.update(env_changes)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)


def test_named_library_that_is_missing_is_a_clear_import_error():
    done = run_python("import falvoret", FALVORET_LIBRARY="/nowhere/libFalvoret.so.1")
    assert done.returncode != 0
    assert "ImportError" in done.stderr and "/nowhere/libFalvoret.so.1" in done.stderr


def test_source_checkout_finds_its_build_tree():
    if not any(CHECKOUT.glob("build*/src/libFalvoret.so.1")):
        pytest.skip("no build tree inside the checkout")
    done = run_python("import falvoret; print(falvoret.library_path)")
    assert done.returncode == 0, done.stderr
    found = Path(done.stdout.strip())
    assert found.parent.parent.parent == CHECKOUT and found.name == "libFalvoret.so.1"


def test_version_is_the_header_version():
    header = (CHECKOUT / "include" / "falvoret.h").read_text()
    assert f'"{falvoret.__version__}"' in re.search(r"FALVORET_VERSION_STRING .*", header).group(0)
