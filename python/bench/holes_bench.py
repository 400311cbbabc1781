"""Which holes a rebuilt outline still holds: falvoret.geojson's lookup in
the outline's runs against the plain rule it replaced (every vertex against
every side, one numpy pass per vertex), side by side in one run, and the
lookup on twice the outline and hole against once.

    PYTHONPATH=python /usr/bin/python3 python/bench/holes_bench.py [--repeats 3]

Outlines are closed 8-neighbour walks around a wavy circle, as rebuilt
outlines are; the hole is a wavy circle of half the radius inside it.
"""
import argparse
import math
import time

import numpy as np

from falvoret._holes import holes_inside_or_on


def plain(polygon, points):
    """The plain rule: whether every point lies inside the closed polygon or
    on one of its sides (int64: the coordinates here are small)."""
    a = polygon.astype(np.int64)
    b = np.roll(a, -1, axis=0)
    for qx, qy in points.astype(np.int64):
        cross = (b[:, 0] - a[:, 0]) * (qy - a[:, 1]) - (qx - a[:, 0]) * (b[:, 1] - a[:, 1])
        on = (cross == 0) & (np.minimum(a[:, 0], b[:, 0]) <= qx) & (qx <= np.maximum(a[:, 0], b[:, 0])) & \
            (np.minimum(a[:, 1], b[:, 1]) <= qy) & (qy <= np.maximum(a[:, 1], b[:, 1]))
        if on.any():
            continue
        spans = (a[:, 1] > qy) != (b[:, 1] > qy)
        crossing = spans & np.where(b[:, 1] > a[:, 1], cross > 0, cross < 0)
        if int(np.count_nonzero(crossing)) % 2 == 0:
            return False
    return True


def wavy(radius, corners):
    t = 2 * math.pi * np.arange(corners) / corners
    r = radius * (1 + 0.08 * np.sin(7 * t))
    return np.stack((np.round(r * np.cos(t)), np.round(r * np.sin(t))), axis=1).astype(np.int64)


def steps_through(corners):
    """The closed walk of 8-neighbour steps through `corners`: diagonally,
    then straight."""
    walk = []
    for (x, y), (tx, ty) in zip(corners.tolist(), np.roll(corners, -1, axis=0).tolist()):
        n = max(abs(tx - x), abs(ty - y))
        d = min(abs(tx - x), abs(ty - y))
        sx, sy = (tx > x) - (tx < x), (ty > y) - (ty < y)
        k = np.arange(n)
        diagonal = np.minimum(k, d)
        straight = k - diagonal
        along_x = abs(tx - x) > abs(ty - y)
        walk.append(np.stack((x + sx * (diagonal + (straight if along_x else 0)),
                              y + sy * (diagonal + (0 if along_x else straight))), axis=1))
    return np.concatenate(walk)


def feature(steps, vertices):
    radius = steps / 5.4
    return steps_through(wavy(radius, 720)), wavy(radius / 2, vertices)


def best(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        answer = run()
        times.append(time.perf_counter() - start)
    return min(times), answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    print(f"{'outline':>8} {'hole':>7} {'plain s':>9} {'runs s':>9} {'plain/runs':>10}")
    for steps, vertices in ((10000, 1000), (10000, 10000), (100000, 10000)):
        outline, hole = feature(steps, vertices)
        slow, expected = best(lambda: plain(outline, hole), 1)
        fast, answer = best(lambda: holes_inside_or_on(outline, [hole])[0], args.repeats)
        assert answer == expected is True
        print(f"{len(outline):>8} {len(hole):>7} {slow:>9.3f} {fast:>9.4f} {slow / fast:>10.0f}")
    print(f"\n{'outline':>8} {'hole':>7} {'runs s':>9} {'twice s':>9} {'twice/once':>10}")
    for steps, vertices in ((100000, 10000), (100000, 100000), (1000000, 100000)):
        once, twice = feature(steps, vertices), feature(2 * steps, 2 * vertices)
        a, _ = best(lambda: holes_inside_or_on(once[0], [once[1]]), args.repeats)
        b, _ = best(lambda: holes_inside_or_on(twice[0], [twice[1]]), args.repeats)
        print(f"{len(once[0]):>8} {len(once[1]):>7} {a:>9.4f} {b:>9.4f} {b / a:>10.2f}")


if __name__ == "__main__":
    main()
