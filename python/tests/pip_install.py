"""Installs the package the way the README says, offline into a fresh venv
that sees Debian's numpy, and checks the installed copy stands on its own:
no PYTHONPATH, no FALVORET_LIBRARY, run from outside the checkout.

    pip_install.py PYTHON SOURCE_DIR LIBRARY WORK_DIR
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

CHECK = r"""
import importlib.metadata, json, sys
from pathlib import Path
import falvoret
package = Path(falvoret.__file__).resolve().parent
print(json.dumps({
    "metadata_version": importlib.metadata.version("falvoret"),
    "version": falvoret.__version__,
    "package": str(package),
    "library": str(Path(falvoret.library_path).resolve()),
    "typed": (package / "py.typed").is_file(),
    "area": falvoret.contour_area([[10, 10], [60, 12], [55, 58], [12, 50]]),
    "outline": len(falvoret.get_contour_point_by_point([[10, 10], [60, 12], [55, 58], [12, 50]])),
}))
"""


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def main(python, source, library, work):
    source, work = Path(source).resolve(), Path(work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    venv = work / "venv"
    run([python, "-m", "venv", "--system-site-packages", venv])
    base = {k: v for k, v in os.environ.items()
            if k not in ("PYTHONPATH", "FALVORET_LIBRARY", "FALVORET_REFERENCE")}
    before = sorted(str(p.relative_to(source)) for p in source.rglob("*.egg-info"))
    # FALVORET_LIBRARY at build time: which library the wheel carries.
    run([venv / "bin" / "pip", "install", "--no-index", "--no-build-isolation", "--no-cache-dir",
         "--quiet", source], cwd=work, env={**base, "FALVORET_LIBRARY": library})
    after = sorted(str(p.relative_to(source)) for p in source.rglob("*.egg-info"))
    if after != before:
        sys.exit(f"pip left build files in the checkout: {sorted(set(after) - set(before))}")

    import json
    facts = json.loads(run([venv / "bin" / "python", "-c", CHECK], cwd=work, env=base))
    header = (source / "include" / "falvoret.h").read_text()
    failures = []
    if f'#define FALVORET_VERSION_STRING "{facts["metadata_version"]}"' not in header:
        failures.append(f"metadata version {facts['metadata_version']} is not the header's")
    if facts["version"] != facts["metadata_version"]:
        failures.append(f"__version__ {facts['version']} differs from the metadata")
    if not facts["package"].startswith(str(venv)):
        failures.append(f"imported {facts['package']}, not the installed copy")
    if not facts["library"].startswith(facts["package"]):
        failures.append(f"loaded {facts['library']}, not the library the wheel carries")
    if not facts["typed"]:
        failures.append("py.typed is missing")
    if facts["area"] != 2098 or facts["outline"] <= 0:
        failures.append(f"wrong answers: {facts}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"falvoret {facts['metadata_version']} installed offline into {venv}: {facts}")


if __name__ == "__main__":
    main(*sys.argv[1:])
