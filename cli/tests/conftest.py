"""Shared helpers: run the built `falvoret` binary and read the PNGs it writes."""
import json
import os
import resource
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

CLI = os.environ.get("FALVORET_CLI", "falvoret")
SAMPLES = Path(os.environ.get("FALVORET_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))


def address_space_limit(limit):
    """A preexec_fn that limits a child's address space to `limit` bytes
    (None: no limit)."""
    def apply():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def run(args, stdin=b"", cwd=None, address_space=None, timeout=120):
    """Runs the tool with `stdin` piped in, its address space limited to
    `address_space` bytes if given; returns the finished process."""
    if isinstance(stdin, str):
        stdin = stdin.encode()
    return subprocess.run([CLI, *map(str, args)], input=stdin, capture_output=True, cwd=cwd, timeout=timeout,
                          preexec_fn=address_space_limit(address_space))


def run_limited(args, address_space, stdin=b"", cwd=None, timeout=120):
    """run() with the child's address space limited to `address_space` bytes."""
    return run(args, stdin, cwd, address_space, timeout)


def address_space_floor(args, stdin=b"", cwd=None, low=16 << 20, high=4 << 30, step=8 << 20):
    """The smallest address-space limit (to `step` bytes, between `low` and
    `high`) under which the command succeeds, or None when it fails under
    `high` (a sanitizer's shadow memory needs terabytes of address space)."""
    def ok(limit):
        return run_limited(args, limit, stdin, cwd).returncode == 0
    if not ok(high):
        return None
    while high - low > step:
        middle = (low + high) // 2
        low, high = (low, middle) if ok(middle) else (middle, high)
    return high


def peak_rss(args, **kwargs):
    """Runs a command (standard output discarded); returns its exit status,
    its standard error and its peak resident memory in bytes."""
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    stderr = process.stderr.read()
    process.stderr.close()
    return os.waitstatus_to_exitcode(status), stderr, usage.ru_maxrss * 1024  # ru_maxrss is in KiB


def answer(args, stdin=b"", cwd=None):
    """Runs a command that must succeed and returns its parsed JSON answer."""
    done = run(args, stdin, cwd)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b""
    return json.loads(done.stdout)


def read_png(path):
    """Decodes an 8-bit RGB or grey PNG; returns (width, height, rows of RGB tuples as bytes)."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (0, 2) and interlace == 0
    channels = 3 if colour == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for r in range(height):
        start = r * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                corner = previous[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    if channels == 1:
        rows = [bytes(b for v in row for b in (v, v, v)) for row in rows]
    return width, height, rows


def colour_count(rows, rgb):
    """Number of pixels of exactly this colour."""
    needle = bytes(rgb)
    return sum(1 for row in rows for i in range(0, len(row), 3) if row[i:i + 3] == needle)


@pytest.fixture
def workdir(tmp_path):
    return tmp_path
