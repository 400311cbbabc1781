"""Runs the README's host snippets exactly as written and compares their
output with the README's.

Fenced blocks tagged `snippet=NAME` are written to a fresh directory under
their names; those named *.sh are run there with sh -e, in README order, and
one tagged `output=NAME` must equal what NAME prints. `build` in that
directory is the build tree, PREFIX points at a fresh install prefix and
CHECKOUT at the source tree the README belongs to. SKIP names, comma-separated,
the snippets of hosts the build left out (the Java binding without a JDK, the
npm package without FALVORET_BUILD_WEB).

    readme_snippets.py README BUILD_DIR WORK_DIR CMAKE_BIN_DIR [SKIP]
"""
import difflib
import os
import re
import shutil
import subprocess
import sys

REQUIRED = ["install.sh", "c.sh", "cpp.sh", "python.sh", "archive.sh", "java.sh", "web.sh"]
FENCE = re.compile(r"^```[\w+-]*[ \t]+(snippet|output)=(\S+)[ \t]*\n(.*?)^```[ \t]*$",
                   re.MULTILINE | re.DOTALL)


def main(readme, build, work, cmake_bin, skip=""):
    skipped = set(filter(None, skip.split(",")))
    text = open(readme, encoding="utf-8").read()
    snippets, outputs, order = {}, {}, []
    for kind, name, body in FENCE.findall(text):
        table = snippets if kind == "snippet" else outputs
        if name in table:
            sys.exit(f"README: two blocks tagged {kind}={name}")
        table[name] = body
        if kind == "snippet":
            order.append(name)
    missing = [name for name in REQUIRED if name not in snippets]
    if missing:
        sys.exit(f"README: no snippet tagged {', '.join(missing)}")
    for name in outputs:
        if name not in snippets:
            sys.exit(f"README: output={name} belongs to no snippet")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(os.path.abspath(build), os.path.join(work, "build"))
    for name, body in snippets.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as file:
            file.write(body)

    env = {key: value for key, value in os.environ.items()
           if key not in ("FALVORET_LIBRARY", "PKG_CONFIG_PATH", "PYTHONPATH")}
    env["PREFIX"] = os.path.join(os.path.abspath(work), "prefix")
    env["CHECKOUT"] = os.path.dirname(os.path.abspath(readme))
    env["PIP_NO_CACHE_DIR"] = "1"  # the suite leaves no wheel cache in $HOME
    env["PATH"] = cmake_bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    failures = 0
    for name in order:
        if not name.endswith(".sh") or name in skipped:
            continue
        done = subprocess.run(["sh", "-e", name], cwd=work, env=env, capture_output=True,
                              text=True)
        print(f"--- {name} (exit {done.returncode})\n{done.stdout}{done.stderr}", end="")
        if done.returncode != 0:
            failures += 1
            continue
        if name in outputs and done.stdout.rstrip() != outputs[name].rstrip():
            failures += 1
            diff = difflib.unified_diff(outputs[name].rstrip().splitlines(),
                                        done.stdout.rstrip().splitlines(),
                                        "README", "actual", lineterm="")
            print(f"--- {name}: output differs from the README\n" + "\n".join(diff))
    if failures:
        sys.exit(f"{failures} README snippet(s) failed")
    print(f"{sum(n.endswith('.sh') and n not in skipped for n in order)} README snippets ran as written"
          + (f" ({', '.join(sorted(skipped))} left out)" if skipped else ""))


if __name__ == "__main__":
    main(*sys.argv[1:])
