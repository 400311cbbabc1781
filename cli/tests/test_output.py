"""-o and --png never replace what the user named by something else: each
kind of target in a temporary folder, what it holds when writing fails, and
the temporary files after a signal."""
import json
import os
import resource
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import time

from pathlib import Path

import pytest

from conftest import CLI, run

SQUARE = json.dumps([[0, 0], [9, 0], [9, 9], [0, 9]])
AREA_ANSWER = b'{\n  "job": "area",\n  "area": 100\n}\n'
OLD = b"the old content, longer than the new answer " * 4


def tool(args, cwd, stdin=SQUARE, file_size_limit=None, umask=None):
    def limits():
        if file_size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        if umask is not None:
            os.umask(umask)
    return subprocess.run([CLI, *map(str, args)], input=stdin.encode(), capture_output=True, cwd=cwd,
                          timeout=120, preexec_fn=limits)


def names(folder):
    return sorted(p.name for p in folder.iterdir())


def test_dash_is_standard_output(workdir):
    done = tool(["area", "-o", "-"], workdir)
    assert done.returncode == 0 and done.stdout == AREA_ANSWER
    assert names(workdir) == []
    both = tool(["area", "-o", "-", "--png", "-"], workdir)
    assert both.returncode == 2 and b"standard output already takes the answer" in both.stderr


# Names of the open standard output, as /dev/stdout is one. Reached through
# a link in the test's own folder, so that a tool that wrongly replaced what
# it was given would harm nothing outside it.
@pytest.mark.parametrize("target", ["/proc/self/fd/1", "/dev/fd/1"])
def test_a_name_of_the_open_standard_output_is_written_in_place(workdir, target):
    (workdir / "stdout").symlink_to(target)
    assert tool(["area", "-o", "stdout"], workdir).stdout == AREA_ANSWER  # a pipe
    # A file the caller opened for appending is added to, not replaced.
    log = workdir / "log"
    log.write_bytes(b"earlier\n")
    with open(log, "ab") as out:
        done = subprocess.run([CLI, "area", "-o", "stdout"], input=SQUARE.encode(), stdout=out, cwd=workdir,
                              timeout=120)
    assert done.returncode == 0
    assert log.read_bytes() == b"earlier\n" + AREA_ANSWER
    assert names(workdir) == ["log", "stdout"]
    assert (workdir / "stdout").is_symlink()


@pytest.mark.parametrize("answer_path, png_path, existing", [
    ("x", "./x", None),
    ("x", "link", "x"),
    ("x", "sub/../x", None),
])
def test_the_answer_and_the_picture_cannot_share_a_file(workdir, answer_path, png_path, existing):
    (workdir / "sub").mkdir()
    if existing:
        (workdir / existing).write_bytes(OLD)
        (workdir / "link").symlink_to(existing)
    done = tool(["area", "-o", answer_path, "--png", png_path], workdir)
    assert done.returncode == 2
    assert done.stderr.decode() == f"falvoret: --png {png_path}: the same file as -o {answer_path}\n"
    assert sorted(names(workdir)) == sorted(["sub"] + (["link", existing] if existing else []))


def test_a_new_file_gets_the_mode_of_a_plain_create(workdir):
    done = tool(["area", "-o", "new.json"], workdir, umask=0o027)
    assert done.returncode == 0, done.stderr
    assert (workdir / "new.json").read_bytes() == AREA_ANSWER
    assert stat.S_IMODE((workdir / "new.json").stat().st_mode) == 0o640
    assert names(workdir) == ["new.json"]


def test_a_regular_file_is_replaced_keeping_mode_and_owner(workdir):
    target = workdir / "out.json"
    target.write_bytes(OLD)
    target.chmod(0o600)
    as_root = os.geteuid() == 0
    if as_root:
        os.chown(target, 1234, 5678)
    before = target.stat()
    done = tool(["area", "-o", target], workdir)
    assert done.returncode == 0, done.stderr
    after = target.stat()
    assert target.read_bytes() == AREA_ANSWER
    assert after.st_ino != before.st_ino  # a new file renamed over the old one
    assert stat.S_IMODE(after.st_mode) == 0o600
    if as_root:
        assert (after.st_uid, after.st_gid) == (1234, 5678)
    assert names(workdir) == ["out.json"]


def test_symlinks_are_followed_to_their_final_target(workdir):
    (workdir / "real").mkdir()
    real = workdir / "real" / "answer.json"
    real.write_bytes(OLD)
    (workdir / "real" / "hop").symlink_to("answer.json")  # relative to its own folder
    (workdir / "link").symlink_to("real/hop")
    done = tool(["area", "-o", "link"], workdir)
    assert done.returncode == 0, done.stderr
    assert (workdir / "link").is_symlink() and (workdir / "real" / "hop").is_symlink()
    assert real.read_bytes() == AREA_ANSWER
    assert names(workdir / "real") == ["answer.json", "hop"]

    # A dangling link gets its target made.
    (workdir / "dangling").symlink_to("real/later.json")
    done = tool(["area", "-o", "dangling"], workdir)
    assert done.returncode == 0, done.stderr
    assert (workdir / "dangling").is_symlink()
    assert (workdir / "real" / "later.json").read_bytes() == AREA_ANSWER


def test_a_hard_linked_file_is_written_in_place(workdir):
    target, twin = workdir / "out.json", workdir / "twin.json"
    target.write_bytes(OLD)
    target.chmod(0o600)
    os.link(target, twin)
    inode = target.stat().st_ino
    done = tool(["area", "-o", target], workdir)
    assert done.returncode == 0, done.stderr
    assert target.read_bytes() == AREA_ANSWER == twin.read_bytes()  # cut to the new length
    assert target.stat().st_ino == inode and target.stat().st_nlink == 2
    assert stat.S_IMODE(target.stat().st_mode) == 0o600


def test_a_fifo_is_written_in_place(workdir):
    fifo = workdir / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    done = tool(["area", "-o", fifo], workdir)
    reader.join(timeout=60)
    assert done.returncode == 0, done.stderr
    assert received == [AREA_ANSWER]
    assert stat.S_ISFIFO(fifo.lstat().st_mode)
    assert names(workdir) == ["pipe"]


def test_a_socket_is_written_in_place(workdir):
    path = workdir / "answers.sock"
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    server.listen(1)
    received = []

    def serve():
        connection, _ = server.accept()
        data = b""
        while chunk := connection.recv(65536):
            data += chunk
        received.append(data)
        connection.close()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        done = tool(["area", "-o", path], workdir)
        thread.join(timeout=60)
    finally:
        server.close()
    assert done.returncode == 0, done.stderr
    assert received == [AREA_ANSWER]
    assert stat.S_ISSOCK(path.lstat().st_mode)


def make_node(path, kind, major, minor):
    try:
        os.mknod(path, kind | 0o666, os.makedev(major, minor))
    except PermissionError:
        pytest.skip("device nodes need root")


def test_devices_are_written_in_place_never_replaced(workdir):
    # The null device takes the answer.
    null = workdir / "null"
    make_node(null, stat.S_IFCHR, 1, 3)
    done = tool(["area", "-o", null], workdir)
    assert done.returncode == 0, done.stderr
    assert stat.S_ISCHR(null.lstat().st_mode) and null.lstat().st_rdev == os.makedev(1, 3)

    # The full device refuses it: reported, and the node stays.
    full = workdir / "full"
    make_node(full, stat.S_IFCHR, 1, 7)
    done = tool(["area", "-o", full], workdir)
    assert done.returncode == 4
    assert done.stderr.decode() == f"falvoret: {full}: cannot write: No space left on device\n"
    assert stat.S_ISCHR(full.lstat().st_mode) and full.lstat().st_rdev == os.makedev(1, 7)

    # A block device node for a device that is not there (major 240 is for
    # local use): opened in place, so the failure is reported, not papered
    # over by a new file.
    block = workdir / "block"
    make_node(block, stat.S_IFBLK, 240, 0)
    done = tool(["area", "-o", block], workdir)
    assert done.returncode == 4 and b"cannot write" in done.stderr
    assert stat.S_ISBLK(block.lstat().st_mode)
    assert names(workdir) == ["block", "full", "null"]


def test_a_directory_is_reported_as_one(workdir):
    (workdir / "answers").mkdir()
    done = tool(["area", "-o", "answers"], workdir)
    assert done.returncode == 4
    assert done.stderr.decode() == "falvoret: answers: is a directory\n"


def test_a_write_failing_midway_leaves_the_old_file(workdir):
    # 2000 points rotated: an answer of about 30 kB, cut off at 4 kB by the
    # file size limit.
    points = json.dumps([[i, 2 * i] for i in range(2000)])
    args = ["rotate", "--center", "0,0", "--angle", "10", "-o"]
    target = workdir / "out.json"
    target.write_bytes(OLD)
    done = tool([*args, target], workdir, stdin=points, file_size_limit=4096)
    assert done.returncode == 4
    assert done.stderr.decode() == f"falvoret: {target}: cannot write: File too large\n"
    assert target.read_bytes() == OLD
    assert names(workdir) == ["out.json"]

    # In place, the room is checked before the first byte is overwritten.
    os.link(target, workdir / "twin.json")
    done = tool([*args, target], workdir, stdin=points, file_size_limit=4096)
    assert done.returncode == 4
    assert target.read_bytes() == OLD == (workdir / "twin.json").read_bytes()
    assert names(workdir) == ["out.json", "twin.json"]


def test_every_output_or_none(workdir):
    # The picture is larger than the limit: the answer is not written either.
    done = tool(["area", "-o", "a.json", "--png", "a.png"], workdir, file_size_limit=1000)
    assert done.returncode == 4 and b"a.png: cannot write: File too large" in done.stderr
    assert names(workdir) == []

    # The answer goes to a device that is full: the picture is not left behind.
    make_node(workdir / "full", stat.S_IFCHR, 1, 7)
    (workdir / "ok.png").write_bytes(OLD)
    done = tool(["area", "--png", "ok.png", "-o", "full"], workdir)
    assert done.returncode == 4 and b"No space left on device" in done.stderr
    assert (workdir / "ok.png").read_bytes() == OLD
    assert names(workdir) == ["full", "ok.png"]


@pytest.mark.parametrize("sig, status", [(signal.SIGINT, 130), (signal.SIGTERM, 143)])
@pytest.mark.parametrize("command", [["area", "--png", "out.png"], ["batch"]])
def test_a_signal_removes_the_temporary_files(workdir, sig, status, command):
    (workdir / "out.json").write_bytes(OLD)
    proc = subprocess.Popen([CLI, *command, "-o", "out.json"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=workdir)
    try:
        # The outputs are opened before the input is read, so their
        # temporary files are there while the tool waits for more input.
        expected = 2 if "--png" in command else 1
        deadline = time.monotonic() + 60
        while len([n for n in names(workdir) if n.startswith(".")]) < expected:
            assert time.monotonic() < deadline and proc.poll() is None
            time.sleep(0.01)
        proc.send_signal(sig)
        proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == status
    assert names(workdir) == ["out.json"]
    assert (workdir / "out.json").read_bytes() == OLD


# The streamed answers of batch and the collection of geojson go through the
# same output files as one answer: (command, its input, what it answers).
STREAMED = [
    (["batch"], '{"job": "area", "points": [[0,0],[9,0],[9,9],[0,9]]}\n' * 3,
     b'{"job":"area","area":100}\n' * 3),
    (["geojson", "area"], json.dumps({"type": "Feature", "properties": None, "geometry": {
        "type": "Polygon", "coordinates": [[[0, 0], [9, 0], [9, 9], [0, 9], [0, 0]]]}}),
     b'{"type":"Feature","properties":{"falvoret":{"job":"area","area":100,"exterior":100,'
     b'"parts":[{"area":100,"exterior":100}]}},'
     b'"geometry":{"type":"Polygon","coordinates":[[[0,0],[9,0],[9,9],[0,9],[0,0]]]}}\n'),
]


@pytest.mark.parametrize("command, text, answer", STREAMED, ids=["batch", "geojson"])
def test_streamed_answers_obey_the_output_rules(workdir, command, text, answer):
    # A regular file, through a link, is replaced keeping its mode.
    (workdir / "real.jsonl").write_bytes(OLD)
    (workdir / "real.jsonl").chmod(0o640)
    (workdir / "link").symlink_to("real.jsonl")
    done = tool([*command, "-o", "link"], workdir, stdin=text)
    assert done.returncode == 0, done.stderr
    assert (workdir / "link").is_symlink() and (workdir / "real.jsonl").read_bytes() == answer
    assert stat.S_IMODE((workdir / "real.jsonl").stat().st_mode) == 0o640
    # A hard-linked file is written in place and cut to the new length.
    os.link(workdir / "real.jsonl", workdir / "twin.jsonl")
    (workdir / "real.jsonl").write_bytes(OLD)
    inode = (workdir / "real.jsonl").stat().st_ino
    done = tool([*command, "-o", "real.jsonl"], workdir, stdin=text)
    assert done.returncode == 0, done.stderr
    assert (workdir / "twin.jsonl").read_bytes() == answer and (workdir / "real.jsonl").stat().st_ino == inode
    # - is standard output.
    done = tool([*command, "-o", "-"], workdir, stdin=text)
    assert done.returncode == 0 and done.stdout == answer
    assert names(workdir) == ["link", "real.jsonl", "twin.jsonl"]


# ---- The input is never an output ----

JOBS = json.dumps({"job": "area", "points": [[0, 0], [9, 0], [9, 9], [0, 9]]}) + "\n"


def shell(script, cwd):
    return subprocess.run(["sh", "-c", script], capture_output=True, cwd=cwd, timeout=120,
                          env={**os.environ, "CLI": CLI})


@pytest.mark.parametrize("script", [
    '"$CLI" batch in.jsonl >> in.jsonl',          # appended to by the shell
    '"$CLI" batch < in.jsonl >> in.jsonl',        # standard input and output alike
    '"$CLI" batch in.jsonl -o in.jsonl',          # replaced
    '"$CLI" batch in.jsonl -o twin.jsonl',        # another link of it, written in place
    '"$CLI" batch in.jsonl -o link',              # through a symbolic link
    '"$CLI" batch in.jsonl -o /dev/stdout >> in.jsonl',
    '"$CLI" area in.jsonl --format csv -o out.json --png in.jsonl',
    '"$CLI" area - --format csv -o in.jsonl < in.jsonl',
    '"$CLI" rotate --center 0,0 --angle 5 twin.jsonl --format csv >> in.jsonl',
    '"$CLI" geojson area in.jsonl >> in.jsonl',
    '"$CLI" geojson rebuild - < in.jsonl -o link',
])
def test_the_input_is_never_an_output(workdir, script):
    (workdir / "in.jsonl").write_text(JOBS)
    os.link(workdir / "in.jsonl", workdir / "twin.jsonl")
    (workdir / "link").symlink_to("in.jsonl")
    done = shell(script, workdir)
    assert done.returncode == 2, done.stderr
    assert b"the input is also the output" in done.stderr and done.stderr.count(b"\n") == 1
    assert (workdir / "in.jsonl").read_text() == JOBS
    assert names(workdir) == ["in.jsonl", "link", "twin.jsonl"]


def test_inputs_and_outputs_that_are_no_files_are_not_compared(workdir):
    # A device keeps nothing, and a copy is another file.
    (workdir / "in.jsonl").write_text(JOBS)
    (workdir / "copy.jsonl").write_text(JOBS)
    for script in ['"$CLI" batch /dev/null -o /dev/null', '"$CLI" batch < /dev/null > /dev/null',
                   '"$CLI" batch copy.jsonl >> in.jsonl']:
        assert shell(script, workdir).returncode == 0, script


# ---- Files the user could not write, and long names ----

NOBODY = 65534


def as_nobody():
    os.setgid(NOBODY)
    os.setgroups([])
    os.setuid(NOBODY)


@pytest.fixture
def shared_folder():
    """A folder every user may write (in the system's temporary folder, as
    the test's own is private), for a test run as another user."""
    if os.geteuid() != 0:
        pytest.skip("needs root to run the tool as another user")
    probe = subprocess.run([CLI, "--version"], capture_output=True, preexec_fn=as_nobody, timeout=60)
    if probe.returncode != 0:
        pytest.skip("the built tool cannot be run by another user here")
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        folder.chmod(0o777)
        yield folder


def test_a_file_the_user_could_not_write_is_not_replaced(shared_folder):
    target = shared_folder / "theirs.json"
    target.write_bytes(OLD)
    target.chmod(0o444)  # root's, read-only; the folder is writable to all
    done = subprocess.run([CLI, "area", "-o", target], input=SQUARE.encode(), capture_output=True,
                          cwd=shared_folder, preexec_fn=as_nobody, timeout=120)
    assert done.returncode == 4
    assert done.stderr.decode() == f"falvoret: {target}: cannot write: Permission denied\n"
    assert target.read_bytes() == OLD and target.stat().st_uid == 0
    assert names(shared_folder) == ["theirs.json"]


def test_another_users_file_they_may_write_keeps_its_owner(shared_folder):
    target = shared_folder / "shared.json"
    target.write_bytes(OLD)
    target.chmod(0o666)
    inode = target.stat().st_ino
    done = subprocess.run([CLI, "area", "-o", target], input=SQUARE.encode(), capture_output=True,
                          cwd=shared_folder, preexec_fn=as_nobody, timeout=120)
    assert done.returncode == 0, done.stderr
    assert target.read_bytes() == AREA_ANSWER
    assert (target.stat().st_uid, target.stat().st_ino) == (0, inode)  # written in place
    assert names(shared_folder) == ["shared.json"]


@pytest.mark.parametrize("length", [200, 246, 250, 255])
def test_any_valid_name_can_be_written(workdir, length):
    name = ("a" * length)[:length - 5] + ".json"
    done = tool(["area", "-o", name], workdir)
    assert done.returncode == 0, done.stderr
    assert (workdir / name).read_bytes() == AREA_ANSWER
    done = tool(["area", "-o", name], workdir)  # and replaced
    assert done.returncode == 0, done.stderr
    assert names(workdir) == [name]
