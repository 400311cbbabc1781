"""Shared fixtures: the C reference program and a few traces."""
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def reference():
    """Runs cases through the C exports directly (tests/hosts/fv_reference.c)
    and returns one answer line per case."""
    program = os.environ.get("FALVORET_REFERENCE")
    if not program:
        pytest.skip("FALVORET_REFERENCE is not set")

    # A sanitized build preloads the sanitizer runtime into Python; the
    # reference program carries its own.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}

    def run(cases):
        text = "\n".join(cases) + "\n"
        done = subprocess.run([program], input=text, capture_output=True, text=True, check=True,
                              env=env)
        lines = done.stdout.splitlines()
        assert len(lines) == len(cases), done.stderr
        return lines

    return run


def points_text(points):
    points = np.asarray(points, dtype=np.int64).reshape(-1, 2)
    return " ".join([str(len(points))] + [f"{x} {y}" for x, y in points])


def square(x0, y0, side):
    return np.array([[x0, y0], [x0 + side - 1, y0], [x0 + side - 1, y0 + side - 1],
                     [x0, y0 + side - 1]], dtype=np.int32)


def star(cx, cy, radius, tips=5):
    """A self-crossing star polygon."""
    angles = np.arange(tips) * (4 * np.pi / tips)
    return np.stack([cx + radius * np.cos(angles), cy + radius * np.sin(angles)],
                    axis=1).round().astype(np.int32)


def square_spiral(turns, pitch, x0=0, y0=0):
    """A one-pixel-wide square spiral traced inward and back out: a long thin
    region whose outline visits most pixels twice."""
    path = [(0, 0)]
    x = y = 0
    length = turns * pitch * 2
    direction = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    k = 0
    while length > 0:
        dx, dy = direction[k % 4]
        x, y = x + dx * length, y + dy * length
        path.append((x, y))
        if k % 2 == 1:
            length -= pitch
        k += 1
    way_in = np.array(path, dtype=np.int64)
    return (np.concatenate([way_in, way_in[::-1][1:-1]]) + [x0, y0]).astype(np.int32)


def comb(teeth, length, gap, x0=0, y0=0):
    """A comb of one-pixel teeth `gap` pixels apart, as one closed trace."""
    path = []
    for i in range(teeth):
        x = x0 + i * gap
        path += [(x, y0), (x, y0 + length), (x, y0)]
    return np.array(path, dtype=np.int32)


def checker_specks(side, step, x0=0, y0=0):
    """A trace that hops over a grid of specks: every `step` pixels, row by row."""
    path = []
    for row in range(side):
        cols = range(side) if row % 2 == 0 else range(side - 1, -1, -1)
        path += [(x0 + c * step, y0 + row * step) for c in cols]
    return np.array(path, dtype=np.int32)


def long_diagonals(count, length, spacing, x0=0, y0=0):
    """Parallel one-pixel diagonals joined at their ends, as one trace."""
    path = []
    for i in range(count):
        path += [(x0 + i * spacing, y0), (x0 + i * spacing + length, y0 + length),
                 (x0 + i * spacing, y0)]
    return np.array(path, dtype=np.int32)


ADVERSARIAL = {
    "spiral": square_spiral(turns=12, pitch=2),
    "spiral_pitch3": square_spiral(turns=10, pitch=3, x0=-50, y0=7),
    "comb": comb(teeth=40, length=60, gap=2),
    "comb_gap3": comb(teeth=30, length=40, gap=3, x0=1000, y0=-1000),
    "checker_specks": checker_specks(side=20, step=2),
    "long_diagonals": long_diagonals(count=25, length=80, spacing=3),
    "zigzag": np.array([(i, (i % 2) * 50) for i in range(120)], dtype=np.int32),
}
