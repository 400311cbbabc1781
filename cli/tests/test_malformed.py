"""Malformed input: one line on standard error naming the place, a nonzero
exit status, nothing on standard output and no output file left behind."""
import json
import os

import pytest

from conftest import address_space_floor, run, run_limited

RANGE = "is outside the int32 range [-2147483648, 2147483647]"
# The Python package's words for a fraction, reused by the tool.
FRACTION = "holds non-integral values (pixel coordinates are integers)"
DEEP = 10**6

# (input file name, its text, extra arguments, exit status, the one stderr line)
TRACE_CASES = [
    ("t.csv", "1,2\n3\n", [], 1, 't.csv:2: row: expected 2 fields "x,y", got 1 field'),
    ("t.csv", "1,2,3\n", [], 1, 't.csv:1: row: expected 2 fields "x,y", got 3 fields'),
    ("t.csv", "1,2\n# note\n4,x\n", [], 1, 't.csv:3: y: "x" is not an integer'),
    ("t.csv", "1,2\n3000000000,1\n", [], 1, "t.csv:2: x: 3000000000 " + RANGE),
    ("t.csv", "1,-2147483649\n", [], 1, "t.csv:1: y: -2147483649 " + RANGE),
    ("t.csv", "1.5,2\n", [], 1, "t.csv:1: x: " + FRACTION + ", got 1.5"),
    ("t.csv", "1,2\n3;4.25\n", [], 1, "t.csv:2: y: " + FRACTION + ", got 4.25"),
    ("t.csv", "1,2\n3e10,4\n", [], 1, "t.csv:2: x: 3e10 " + RANGE),
    ("t.csv", "1 2 3\n", [], 1, 't.csv:1: row: expected 2 fields "x,y", got 3 fields'),
    # Only the first row may be a header.
    ("t.csv", "x,y\n1,2\nx,y\n", [], 1, 't.csv:3: x: "x" is not an integer'),
    ("t.csv", "1,2\n3,4\0,5\n", [], 1, "t.csv:2: NUL byte at byte offset 7"),
    # Binary bytes are quoted short and escaped.
    ("t.csv", b"\x01\xff\xfe" + b"z" * 100 + b",1\n", [], 1,
     't.csv:1: x: "\\x01\\xff\\xfe' + "z" * 37 + '... (103 bytes)" is not an integer'),
    ("t.csv", "1,\n", [], 1, "t.csv:1: y: is empty"),
    ("t.csv", "# only a comment\n\n", [], 1, "t.csv: holds no points"),
    ("t.json", "[[1, 2],\n [3, 4]\n", [], 1,
     "t.json:3: invalid JSON: syntax error while parsing array - unexpected end of input; expected ']'"),
    ("t.json", '{"pts": [[1, 2]]}', [], 1, "t.json:1: points: missing"),
    ("t.json", '{\n  "points": [\n    [1, 2],\n    [3]\n  ]\n}', [], 1,
     "t.json:4: points[1]: expected a point [x, y], got an array of 1 value"),
    ("t.json", "[[1, 2],\n [3, 2147483648]]", [], 1, "t.json:2: [1][1]: 2147483648 " + RANGE),
    ("t.json", "[[1.5, 2]]", [], 1, "t.json:1: [0][0]: " + FRACTION + ", got 1.5"),
    ("t.json", "[[1, 2],\n [3, 3e9]]", [], 1, "t.json:2: [1][1]: 3e9 " + RANGE),
    ("t.json", "[[1, 2], [3, [4]]]", [], 1, "t.json:1: [1][1]: expected an integer, got an array of 1 value"),
    ("t.json", "[[1, 2], {\"x\": 3}]", [], 1, "t.json:1: [1]: expected a point [x, y], got an object"),
    ("t.json", '{"points": [[0, 0], [5, 0], [5, 5]], "other": 1}\n"extra"', [], 1,
     't.json:2: unexpected data after the JSON value at byte offset 49: "extra"'),
    ("t.json", "[[0,0],[5,0],[5,5]]\0,[99,99]]", [], 1, "t.json:1: NUL byte at byte offset 19"),
    ("t.json", '[[0,0],\n[5,"a\0b"]]', [], 1, "t.json:2: NUL byte at byte offset 13"),
    ("t.json", "[" * DEEP + "]" * DEEP, [], 1, "t.json:1: nesting deeper than 128 levels"),
    ("t.json", b"[\x89PNG\r\n\x1a\n\x00\x00", [], 1,
     "t.json:1: invalid JSON: syntax error while parsing value - invalid literal; last read: '[\\x89'"),
    # The parser quotes the whole runaway string; the report keeps a piece.
    ("t.json", '["' + "a" * 300 + '\x01"]', [], 1, "t.json:1: invalid JSON: " + (
        "syntax error while parsing value - invalid string: control character U+0001 (SOH) must be escaped to "
        "\\u0001; last read: '\"" + "a" * 300)[:160] + "... (431 bytes)"),
    ("t.json", '{"points": [[0, 0]], "png": ' + "[" * DEEP + "]" * DEEP + "}", [], 1,
     "t.json:1: nesting deeper than 128 levels"),
    ("t.json", "[[1, 2],\n [1e400, 2]]", [], 1, "t.json:2: [1][0]: 1e400 is outside the int32 range [-2147483648, 2147483647]"),
    # Control characters from the file are shown escaped, never sent to the terminal.
    ("t.csv", "\x1b[2J,1\n", [], 1, 't.csv:1: x: "\\x1b[2J" is not an integer'),
    ("t.json", '[[1, "2"]]', [], 1, 't.json:1: [0][1]: expected an integer, got the string "2"'),
    ("t.json", '{\n  "points": {"x": 1}\n}', [], 1, 't.json:2: points: expected an array of points [[x, y], ...], got an object'),
    ("t.json", "[]", [], 1, "t.json:1: (top level): holds no points"),
    # Told it is CSV, the tool does not guess JSON from the bracket.
    ("t.txt", "[[1,2]", ["--format", "csv"], 1, 't.txt:1: x: "[[1" is not an integer'),
]


def check_failure(done, status, line, workdir, keep):
    assert done.returncode == status
    assert done.stdout == b""
    assert done.stderr.decode() == "falvoret: " + line + "\n"
    # Nothing but the input files: no answer, no picture, no temporary file.
    assert sorted(p.name for p in workdir.iterdir()) == sorted(keep)


@pytest.mark.parametrize("name, text, extra, status, line", TRACE_CASES, ids=range(len(TRACE_CASES)))
def test_malformed_trace_file(workdir, name, text, extra, status, line):
    (workdir / name).write_bytes(text if isinstance(text, bytes) else text.encode())
    done = run(["rebuild", name, "-o", "out.json", "--png", "out.png", *extra], cwd=workdir)
    check_failure(done, status, line, workdir, [name])


def test_malformed_trace_on_standard_input(workdir):
    done = run(["area", "--png", "out.png"], "5,5\n6\n", cwd=workdir)
    check_failure(done, 1, '<stdin>:2: row: expected 2 fields "x,y", got 1 field', workdir, [])


def test_a_failed_run_leaves_an_earlier_output_as_it_was(workdir):
    (workdir / "out.json").write_text("earlier answer\n")
    (workdir / "t.csv").write_text("1,2\nx,3\n")
    done = run(["area", "t.csv", "-o", "out.json"], cwd=workdir)
    assert done.returncode == 1
    assert (workdir / "out.json").read_text() == "earlier answer\n"


@pytest.mark.parametrize("args, line", [
    (["rotate", "--center", "1", "--angle", "3"], '--center: expected X,Y, got "1"'),
    # Numeric options take decimal numbers only.
    (["rotate", "--center", "1,2", "--angle", "0x10"], '--angle: "0x10" is not a decimal number'),
    (["rotate", "--center", "1,2", "--angle", "nan"], "--angle: nan is not a finite number"),
    (["transform", "--matrix", "1,0,0x1,0,1,0"], '--matrix value 3: "0x1" is not a decimal number'),
    (["intersect", "--start", "0,0", "--end", "1,1", "--tolerance", "0x3"], '--tolerance: "0x3" is not an integer'),
    (["intersect", "--start", "0,0", "--end", "1,1", "--tolerance", "abc"], '--tolerance: "abc" is not an integer'),
    (["batch", "-j", "0"], "--threads: 0 is outside the range [1, 1024]"),
    (["rebuild", "--mode", "fast"], '--mode: unknown mode "fast" (one of: point-by-point, line-aa, eliminate-self-cross)'),
    (["rebuild", "--format", "xml"], '--format: unknown format "xml" (one of: auto, json, csv)'),
    # What CLI11 finds, in the tool's words.
    (["spin"], 'unknown subcommand "spin" (one of: rebuild, area, rotate, transform, matrix, angle, intersect, '
               'batch, geojson) (see falvoret --help)'),
    ([], "no subcommand given (one of: rebuild, area, rotate, transform, matrix, angle, intersect, batch, "
         "geojson) (see falvoret --help)"),
    (["rotate", "--angle", "3"], "rotate: --center is required (see falvoret rotate --help)"),
    (["rotate", "--angle", "3", "--center"], "rotate: --center: needs a value X,Y (see falvoret rotate --help)"),
    (["rotate", "--center", "1,2", "--angle", "3", "--spin"],
     'rotate: unknown option "--spin" (see falvoret rotate --help)'),
    (["area", "a.csv", "b.csv"], 'area: unexpected argument "b.csv" (see falvoret area --help)'),
    (["intersect", "--start", "0,0", "--end", "1,1", "--extend=maybe"],
     'intersect: --extend: "maybe" is not a valid value (see falvoret intersect --help)'),
    (["rotate", "--center", "1,2", "--angle", "abc"], '--angle: "abc" is not a decimal number'),
    (["rotate", "--center", "1,2", "--angle", "1e999"], "--angle: 1e999 is not a finite number"),
    (["rotate", "--center", "1,99999999999", "--angle", "3"], "--center: Y 99999999999 " + RANGE),
    (["transform", "--matrix", "1,2,3"], '--matrix: expected six numbers m00,m01,m02,m10,m11,m12, got "1,2,3"'),
    (["transform", "--center", "0,0"], "transform: give --matrix, or all of --center, --start and --end"),
])
def test_malformed_option_values(workdir, args, line):
    done = run([*args[:1], "-o", "out.json", *args[1:]] if args else [], "[[1,2]]", cwd=workdir)
    check_failure(done, 2, line, workdir, [])


def test_out_of_range_integer_option_is_one_line(workdir):
    done = run(["intersect", "--start", "0,0", "--end", "1,1", "--tolerance", "99999999999", "-o", "o.json"],
               "[[1,2]]", cwd=workdir)
    assert done.returncode == 2 and done.stdout == b""
    message = done.stderr.decode()
    assert message.startswith("falvoret: ") and "--tolerance" in message and message.count("\n") == 1
    assert list(workdir.iterdir()) == []


def test_refused_job_writes_nothing(workdir):
    done = run(["matrix", "--center", "3,3", "--start", "3,3", "--end", "5,5", "-o", "out.json", "--png", "m.png"],
               cwd=workdir)
    check_failure(done, 3, "matrix: refused: start equals center, so no rotation and scale carries it to end",
                  workdir, [])


@pytest.mark.parametrize("args, points, line", [
    (["rebuild"], [[-2147483648, 0], [2147483647, 5]],
     "rebuild: refused: the trace's box widened by its margin 11 (4294967318 x 28 pixels) overflows int32: "
     "wider than 2147483647"),
    (["rebuild", "--mode", "line-aa"], [[2147483640, 0], [2147483647, 5]],
     "rebuild: refused: the trace's box widened by its margin 1 overflows int32 (x 2147483639 to 2147483648, "
     "y -1 to 6)"),
    (["area"], [[0, -2], [5, 2147483647]],
     "area: refused: the trace's box (6 x 2147483650 pixels) overflows int32: taller than 2147483647"),
])
def test_a_refusal_names_the_cause_the_input_shows(workdir, args, points, line):
    done = run([*args, "-o", "out.json"], json.dumps(points), cwd=workdir)
    check_failure(done, 3, line, workdir, [])


@pytest.mark.skipif(os.environ.get("FALVORET_SANITIZED") == "1",
                    reason="a sanitizer's shadow memory does not start under an address-space limit")
def test_a_trace_beyond_the_memory_limit_is_named_as_such(workdir):
    # A zigzag that sweeps its whole box: its outline is as large as its
    # canvas, so the rebuild draws on one, and when that is refused keeps the
    # trace as runs along its sides, which are too long as well (a plain
    # square would be rebuilt without a canvas, in a few MB).
    zigzag = [[k * 32, 0 if k % 2 == 0 else 29999] for k in range(940)]
    done = run_limited(["rebuild", "--max-points", "2147483647", "-o", "out.json"], 1 << 30, json.dumps(zigzag),
                       workdir)
    check_failure(done, 3, "rebuild: refused: the trace (940 points, its sides 28199109 pixels long) and its canvas "
                  "(30071 x 30022 pixels, its box widened by its margin 11) are too large for the memory available",
                  workdir, [])


def test_unwritable_output_is_reported(workdir):
    done = run(["area", "-o", "no/such/dir/out.json"], "[[1,2]]", cwd=workdir)
    check_failure(done, 4, "no/such/dir/out.json: cannot write: No such file or directory", workdir, [])


BATCH_CASES = [
    ('{"job": "area", "points": [[0,0]]}\n\n{"job": "area", "points": [[0,0]}\n', 3,
     "invalid JSON: syntax error while parsing array - unexpected '}'; expected ']'"),
    ('{"job": "intersect", "points": [[0,0]], "start": [0,0], "end": [1,1], "tolerence": 2}\n', 1,
     'tolerence: unknown field for job "intersect" (it takes: points, start, end, tolerance, extend)'),
    ('{"job": "area"}\n', 1, "points: missing"),
    ('{"job": "area", "points": [[0,0]]}\n{"job": "area", "points": [[-2147483649, 0]]}\n', 2,
     "points[0][0]: -2147483649 " + RANGE),
    ('{"job": "spin", "points": [[0,0]]}\n', 1,
     'job: unknown job "spin" (one of: rebuild, area, rotate, transform, matrix, angle, intersect)'),
    ('{"job": "rotate", "points": [[0,0]], "center": [0,0], "angle": "30"}\n', 1,
     'angle: expected a number, got the string "30"'),
    ('{"job": "rebuild", "points": [[0,0]], "mode": "fast"}\n', 1,
     'mode: unknown mode "fast" (one of: point-by-point, line-aa, eliminate-self-cross)'),
    ('{"job": "transform", "points": [[0,0]], "matrix": [1,0,0,0,1,0], "center": [0,0]}\n', 1,
     'center: give either "matrix" or "center", "start" and "end", not both'),
    ('[1, 2]\n', 1, '(top level): expected a job object {"job": ..., ...}'),
    ('{"job": "area", "points": [[0,0]], "' + "k" * 1000 + '\\u0007": 1}\n', 1,
     "k" * 40 + '... (1001 bytes): unknown field for job "area" (it takes: points)'),
]


@pytest.mark.parametrize("text, line_no, reason", BATCH_CASES)
def test_malformed_batch_line_with_fail_fast(workdir, text, line_no, reason):
    (workdir / "jobs.jsonl").write_text(text)
    done = run(["batch", "jobs.jsonl", "-o", "out.jsonl", "--fail-fast"], cwd=workdir)
    check_failure(done, 1, f"jobs.jsonl:{line_no}: {reason}", workdir, ["jobs.jsonl"])


@pytest.mark.parametrize("text, line_no, reason", BATCH_CASES)
def test_malformed_batch_line_answers_in_its_place(workdir, text, line_no, reason):
    (workdir / "jobs.jsonl").write_text(text)
    done = run(["batch", "jobs.jsonl", "-o", "out.jsonl"], cwd=workdir)
    assert done.returncode == 1 and done.stdout == b""
    lines = [n for n, line in enumerate(text.splitlines(), 1) if line.strip()]
    assert done.stderr.decode() == (f"falvoret: 1 of {len(lines)} lines malformed, answered with an error "
                                    f"(lines {line_no})\n")
    answers = [json.loads(line) for line in (workdir / "out.jsonl").read_text().splitlines()]
    assert len(answers) == len(lines)
    field, message = (None, reason) if reason.startswith("invalid JSON") else reason.split(": ", 1)
    assert answers[lines.index(line_no)] == {"line": line_no, "field": field, "error": message}
    assert all("error" not in a for i, a in enumerate(answers) if lines[i] != line_no)


def test_out_of_memory_while_reading_is_one_line_and_no_output(workdir):
    floor = address_space_floor(["area"], "[[1,2]]", workdir)
    if floor is None:
        pytest.skip("the tool cannot run under an address-space limit in this build")
    # 12 million points take 96 MB as integers, more while the array grows.
    (workdir / "big.json").write_text("[" + "[1,2]," * 12_000_000 + "[1,2]]")
    (workdir / "big.csv").write_text("1,2\n" * 12_000_000)
    for name in ["big.json", "big.csv"]:
        done = run_limited(["area", name, "-o", "out.json"], floor + (40 << 20), cwd=workdir)
        check_failure(done, 1, f"out of memory reading {name}", workdir, ["big.json", "big.csv"])
    done = run_limited(["area", "-o", "out.json"], floor + (40 << 20), (workdir / "big.json").read_bytes(), workdir)
    check_failure(done, 1, "out of memory reading <stdin>", workdir, ["big.json", "big.csv"])


def test_a_directory_as_input_is_named_as_one(workdir):
    (workdir / "traces").mkdir()
    done = run(["area", "traces", "-o", "out.json"], cwd=workdir)
    check_failure(done, 1, "traces: is a directory", workdir, ["traces"])


HUGE = "7" * 1_000_000


@pytest.mark.parametrize("name, text, line", [
    # A huge field is quoted as a short excerpt, so the report stays one short line.
    ("t.csv", HUGE + ",1\n", "t.csv:1: x: " + "7" * 40 + "... (1000000 bytes) " + RANGE),
    ("t.csv", "1,2\n1,x" + HUGE + "\n", 't.csv:2: y: "x' + "7" * 39 + '... (1000001 bytes)" is not an integer'),
    ("t.json", '[[1, "' + HUGE + '"]]', 't.json:1: [0][1]: expected an integer, got the string "' + "7" * 40 +
     '... (1000000 bytes)"'),
    # A NUL inside a quoted value is shown, and the message goes on after it.
    ("t.json", '[[1, "a\\u0000b"]]', 't.json:1: [0][1]: expected an integer, got the string "a\\x00b"'),
], ids=["csv-range", "csv-integer", "json-string", "json-nul"])
def test_quoted_input_is_a_short_escaped_excerpt(workdir, name, text, line):
    (workdir / name).write_text(text)
    done = run(["area", name], cwd=workdir)
    check_failure(done, 1, line, workdir, [name])


def test_batch_keys_are_quoted_short_and_whole(workdir):
    lines = ['{"job": "area", "points": [[0,0]], "a\\u0000b": 1}', '{"job": "area", "points": [[0,0]], "' + HUGE + '": 1}']
    for text, key in zip(lines, ["a\\x00b", "7" * 40 + "... (1000000 bytes)"]):
        (workdir / "jobs.jsonl").write_text(text + "\n")
        done = run(["batch", "jobs.jsonl", "--fail-fast"], cwd=workdir)
        check_failure(done, 1, f'jobs.jsonl:1: {key}: unknown field for job "area" (it takes: points)', workdir,
                      ["jobs.jsonl"])
