"""Where the package finds the library, and what it says when it cannot."""
import os
import re
import shutil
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


def test_margins_and_version_follow_the_header(tmp_path):
    # A copy of the package with an edited header beside it: the package's
    # margins and version are the header's, with no second place to change.
    header = (CHECKOUT / "include" / "falvoret.h").read_text()
    edited = re.sub(r"(#define FALVORET_POINT_BY_POINT_MARGIN) \d+", r"\1 13", header)
    edited = re.sub(r'(#define FALVORET_VERSION_STRING) "[^"]*"', r'\1 "9.8.7.6"', edited)
    assert edited.count("13") > header.count("13") and "9.8.7.6" in edited
    shutil.copytree(PACKAGE_ROOT / "falvoret", tmp_path / "falvoret",
                    ignore=shutil.ignore_patterns("__pycache__"))
    (tmp_path / "falvoret" / "falvoret.h").write_text(edited)
    done = run_python("import falvoret; print(falvoret.__version__, falvoret.POINT_BY_POINT_MARGIN,"
                      " falvoret.LINE_AA_MARGIN, falvoret.rebuild_bound([[0, 0]], 13))",
                      PYTHONPATH=str(tmp_path), FALVORET_LIBRARY=falvoret.library_path)
    assert done.returncode == 0, done.stderr
    version, margin, line_aa, bound = done.stdout.split()
    assert (version, int(margin), int(line_aa)) == ("9.8.7.6", 13, falvoret.LINE_AA_MARGIN)
    assert int(bound) == falvoret.rebuild_bound([[0, 0]], 13)


def test_header_without_a_margin_is_an_import_error(tmp_path):
    header = (CHECKOUT / "include" / "falvoret.h").read_text()
    shutil.copytree(PACKAGE_ROOT / "falvoret", tmp_path / "falvoret",
                    ignore=shutil.ignore_patterns("__pycache__"))
    (tmp_path / "falvoret" / "falvoret.h").write_text(
        header.replace("#define FALVORET_LINE_AA_MARGIN", "#define FALVORET_OTHER_MARGIN"))
    done = run_python("import falvoret", PYTHONPATH=str(tmp_path),
                      FALVORET_LIBRARY=falvoret.library_path)
    assert done.returncode != 0 and "FALVORET_LINE_AA_MARGIN" in done.stderr
