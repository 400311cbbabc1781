"""Builds the `falvoret` wheel: the package from python/falvoret, plus

  * falvoret.h, from which the package reads its version and the rebuild
    margins at import (the wheel's metadata version is read from it here);
  * libFalvoret.so.1, so that the installed package needs no other path:
    the file named by FALVORET_LIBRARY when it is set, else the build tree
    of the README's commands (build/src/libFalvoret.so.1) when it exists.
    With neither, the wheel holds no library and the package looks for an
    installed one at import (see python/falvoret/_library.py).

pip's scratch files go to a temporary directory, not into the checkout.
"""
import atexit
import os
import runpy
import shutil
import tempfile
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
HEADER = ROOT / "include" / "falvoret.h"
SONAME = "libFalvoret.so.1"


def _read_defines(text):
    """The package's own header reader, run on its own (nothing is built yet)."""
    reader = runpy.run_path(str(ROOT / "python" / "falvoret" / "_header.py"))
    return reader["read_defines"](text)


def _library():
    named = os.environ.get("FALVORET_LIBRARY")
    if named:
        if not Path(named).is_file():
            raise SystemExit(f"FALVORET_LIBRARY={named!r} is not a file")
        return Path(named).resolve()
    built = ROOT / "build" / "src" / SONAME
    return built.resolve() if built.is_file() else None


VERSION = _read_defines(HEADER.read_text(encoding="utf-8"))["VERSION_STRING"]
LIBRARY = _library()


class BuildPy(build_py):
    """Copies the header and the library into the package."""

    def run(self):
        super().run()
        package = Path(self.build_lib) / "falvoret"
        shutil.copyfile(HEADER, package / HEADER.name)
        if LIBRARY is not None:
            shutil.copyfile(LIBRARY, package / SONAME)


commands = {"build_py": BuildPy}
try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # building without wheel: no wheel tag to set
    pass
else:
    class PlatformWheel(bdist_wheel):
        """A wheel holding the library is for this platform, any Python 3."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = LIBRARY is None

        def get_tag(self):
            python, abi, platform = super().get_tag()
            return (python, abi, platform) if LIBRARY is None else ("py3", "none", platform)

    commands["bdist_wheel"] = PlatformWheel

scratch = tempfile.mkdtemp(prefix="falvoret-setup-")
atexit.register(shutil.rmtree, scratch, ignore_errors=True)

setup(
    version=VERSION,
    cmdclass=commands,
    options={"build": {"build_base": os.path.join(scratch, "build")},
             "egg_info": {"egg_base": scratch}},
)
