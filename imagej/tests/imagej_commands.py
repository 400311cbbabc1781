"""ImageJ runs every Falvoret command in a macro, and the answers it holds
afterwards (the selection's polygon, the Results table) are compared with the
C exports' answers (tests/hosts/fv_reference.c). The plugin is set up as a
user would: its one jar copied into a fresh plugins folder, the library named
by FALVORET_LIBRARY. ImageJ's dialogs are AWT windows even in batch mode, so
ImageJ runs under Xvfb. A second run shows the cleaned selection in ImageJ's
window and keeps a screenshot, WORK/screenshot.png.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys

MODES = ["point-by-point", "line-aa", "eliminate-self-cross"]
# selectionType() of ImageJ's freehand and traced selections.
FREEHAND, TRACED = "3", "4"
# errors.ijm's cases and the one line each must print.
ERRORS = {
    "no-image": "Measure pixel area: There are no images open.",
    "no-selection": "Clean selection: This command needs a polygon or freehand selection.",
    "line": "Measure pixel area: This command needs a polygon or freehand selection, not a Straight Line "
            "selection.",
    "wide-box": "Clean selection: getContourPointByPoint refused: the trace's box widened by its margin 11 "
                "(4294967318 x 28 pixels) overflows int32: wider than 2147483647",
    "drag-at-centre": "Rotate selection by drag: The drag starts at the centre of the turn: startPoint equals "
                      "center: no rotation and scale carries it",
}


def read_trace(path):
    points = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            x, y = line.split(",")
            points += [int(x), int(y)]
    return points


def reference(program, cases):
    done = subprocess.run([program], input="\n".join(cases) + "\n", capture_output=True, text=True,
                          check=True)
    lines = done.stdout.splitlines()
    assert len(lines) == len(cases), done.stderr
    return lines


def points_text(xy):
    return " ".join([str(len(xy) // 2)] + [str(v) for v in xy])


def imagej(args, work, mode, macro, argument, screen=None):
    """Runs ImageJ (`-batch` or `-macro`) on `macro` under Xvfb; its standard output."""
    home = os.path.join(work, "home")  # ImageJ keeps its preferences here, not in $HOME
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, FALVORET_LIBRARY=os.path.abspath(args.library))
    env.pop("JAVA_TOOL_OPTIONS", None)
    command = [args.xvfb_run, "-a"]
    if screen:
        command += ["-s", f"-screen 0 {screen}x24"]
    command += [args.java, f"-Duser.home={home}", f"-Dplugins.dir={work}",
                "-cp", args.ij, "ij.ImageJ", mode, macro, argument]
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=240)
    if done.returncode != 0 or "Exception" in done.stdout + done.stderr:
        sys.exit(f"ImageJ failed (exit {done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def main():
    parser = argparse.ArgumentParser()
    for option in ("java", "ij", "plugin", "library", "reference", "trace", "xvfb-run", "macros", "work",
                   "drag-check"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "plugins"))
    shutil.copy(args.plugin, os.path.join(work, "plugins"))  # the whole set-up

    out = imagej(args, work, "-batch", os.path.join(args.macros, "commands.ijm"), args.trace)
    answers = {}
    for line in out.splitlines():
        name, _, values = line.partition(" ")
        answers[name] = values.split()
    trace = read_trace(args.trace)
    center, start, end = (200, 180), (300, 180), (200, 250)
    cases = [f"rebuild {k} {points_text(trace)}" for k in range(3)]
    cases += [f"area {points_text(trace)}", "rotmat {} {} {} {} {} {}".format(*center, *start, *end)]
    lines = reference(args.reference, cases)
    matrix = lines[4].split()[1:]
    lines += reference(args.reference, [f"transform {' '.join(matrix)} {points_text(trace)}"])

    failures = []
    for k, mode in enumerate(MODES):
        fields = [int(v) for v in lines[k].split()]
        expected = fields[2:]
        got = answers.get("clean-" + mode)
        # The cleaned outline replaces the selection, as a traced selection.
        if got is None or got[0] != TRACED or [int(float(v)) for v in got[1:]] != expected:
            failures.append(f"clean {mode}: ImageJ holds {got and got[:9]}..., the library answers "
                            f"{fields[1]} points {expected[:8]}...")
    got = answers.get("restore")
    if got is None or got[0] != FREEHAND or [int(float(v)) for v in got[1:]] != trace:
        failures.append(f"restore: ImageJ's previous selection is {got and got[:9]}..., not the trace")
    measure = answers.get("measure")
    area = int(lines[3].split()[1])
    if measure is None or measure[0] != "1" or float(measure[2]) != area:
        failures.append(f"measure: Results row {measure}, the library's pixel area {area}")
    elif float(measure[1]) == area:
        failures.append(f"measure: ImageJ's own area equals the pixel count ({area}); expected them apart")
    expected = [int(v) for v in lines[5].split()[1:]]
    got = answers.get("rotate")
    if got is None or got[0] != FREEHAND or [int(float(v)) for v in got[1:]] != expected:
        failures.append(f"rotate: ImageJ holds {got and got[:9]}..., the library answers {expected[:8]}...")
    if failures:
        sys.exit("\n".join(failures) + "\n--- ImageJ's output:\n" + out[:4000])
    print(f"ImageJ: clean ({', '.join(MODES)}), measure (ImageJ area {measure[1]}, pixel area "
          f"{measure[2]}) and rotate match the library")

    # A command that cannot run says why and ends a batch macro.
    for case, message in ERRORS.items():
        out = imagej(args, work, "-batch", os.path.join(args.macros, "errors.ijm"), case)
        if out.strip() != message:
            failures.append(f"{case}: ImageJ printed {out.strip()!r}, not {message!r}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"ImageJ: {len(ERRORS)} commands that cannot run end the batch macro, saying why")

    # Rotate selection by drag, dragged: a press and a release on the canvas.
    env = dict(os.environ, FALVORET_LIBRARY=os.path.abspath(args.library))
    done = subprocess.run([args.xvfb_run, "-a", args.java, f"-Duser.home={os.path.join(work, 'home')}",
                           f"-Dplugins.dir={work}", "-cp", args.drag_check, "org.falvoret.imagej.DragCheck",
                           ",".join(map(str, trace)), "300", "180", "200", "250"],
                          capture_output=True, text=True, env=env, timeout=120)
    lines_out = dict(line.partition(" ")[::2] for line in done.stdout.splitlines())
    fields = ("drag " + lines_out.get("drag", "")).split()
    if done.returncode != 0 or len(fields) < 8 or "replayed" not in lines_out:
        sys.exit(f"the drag check failed (exit {done.returncode}):\n{done.stdout}\n{done.stderr}")
    cx, cy, sx, sy, ex, ey = fields[1:7]
    recorded = (f'run("Rotate selection by drag", "center_x={cx} center_y={cy} start_x={sx} start_y={sy} '
                f'end_x={ex} end_y={ey}");')
    # The Recorder may name the image's window first (selectWindow) when it became active.
    if not lines_out["recorded"].endswith(recorded):
        sys.exit(f"drag: the Recorder wrote {lines_out['recorded']!r}, not {recorded!r}")
    if lines_out["replayed"] != lines_out["drag"].split(" ", 6)[6]:
        sys.exit(f"drag: the recorded line gives {lines_out['replayed'][:40]}..., the drag "
                 f"{lines_out['drag'][:40]}...")
    [matrix_line] = reference(args.reference, [f"rotmat {cx} {cy} {sx} {sy} {ex} {ey}"])
    [turned] = reference(args.reference, [f"transform {' '.join(matrix_line.split()[1:])} {points_text(trace)}"])
    if fields[7] != FREEHAND or [int(v) for v in fields[8:]] != [int(v) for v in turned.split()[1:]]:
        sys.exit(f"drag: ImageJ holds {fields[7:16]}..., the library answers {turned.split()[1:9]}...")
    print(f"ImageJ: a drag from ({sx}, {sy}) to ({ex}, {ey}) turns the selection about ({cx}, {cy}) "
          "as the library does, and is recorded as a line that does the same")

    screenshot = os.path.join(work, "screenshot.png")
    imagej(args, work, "-macro", os.path.join(args.macros, "screenshot.ijm"),
           f"{args.trace}|{screenshot}", screen="1024x768")
    width, height = png_size(screenshot)
    if (width, height) != (1024, 768):
        sys.exit(f"screenshot is {width} x {height}, not the 1024 x 768 screen")
    print(f"screenshot of ImageJ's window with the cleaned selection: {screenshot}")


if __name__ == "__main__":
    main()
