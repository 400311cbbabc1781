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


def run(args, stdin=b"", cwd=None):
    """Runs the tool with `stdin` piped in; returns the finished process."""
    if isinstance(stdin, str):
        stdin = stdin.encode()
    return subprocess.run([CLI, *map(str, args)], input=stdin, capture_output=True, cwd=cwd, timeout=120)


def run_limited(args, address_space, stdin=b"", cwd=None):
    """run() with the child's address space limited to `address_space` bytes."""
    if isinstance(stdin, str):
        stdin = stdin.encode()

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    return subprocess.run([CLI, *map(str, args)], input=stdin, capture_output=True, cwd=cwd, timeout=120,
                          preexec_fn=limit)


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
