#!/usr/bin/python3
"""Writes the hand-made seed inputs of fuzz/corpus/ (run from anywhere).

Each seed spells out one ordinary call in the byte layout its harness
decodes, so that fuzzing starts from calls that reach deep into each export.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

EDGES = {0: 0, 1: 1, -1: 2, 2: 3, "MIN": 4, "MAX": 5, "MAX-11": 11, "MIN+11": 10, "2^24": 14}


def small(v):  # Int32(): how < 96, then an int8
    return bytes([0, v & 0xFF])


def edge(name):  # Int32(): 160 <= how < 208, then an index into the edge table
    return bytes([160, EDGES[name]])


def raw32(v):
    return bytes([255]) + struct.pack("<i", v)


def dbl_small(v):  # Double(): how < 64, int8 / 4
    return bytes([0, int(v * 4) & 0xFF])


def dbl_raw(v):
    return bytes([255]) + struct.pack("<d", v)


def offsets(points):
    return b"".join(bytes([dx & 0xFF, dy & 0xFF]) for dx, dy in points)


def raster(export, points, base=(small(0), small(0)), box_class=0, in_place=False):
    shape = export | (0x80 if in_place else 0)
    return bytes([shape, box_class, 0]) + base[0] + base[1] + bytes([len(points) - 1]) + \
        offsets(points) + bytes([0])


def write(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


square = [(0, 0), (20, 0), (20, 20), (0, 20)]
star = [(0, -20), (12, 16), (-19, -6), (19, -6), (-12, 16)]
figure_eight = [(-20, -10), (20, 10), (20, -10), (-20, 10)]
thread = [(-30, -10), (-10, -10), (-10, -1), (10, -1), (10, -10), (30, -10), (30, 10), (10, 10),
          (10, 0), (-10, 0), (-10, 10), (-30, 10)]
for export, name in enumerate(["area", "by_point", "line_aa", "self_cross"]):
    write("raster", f"{name}_square", raster(export, square))
    write("raster", f"{name}_star", raster(export, star))
    write("raster", f"{name}_figure_eight", raster(export, figure_eight, in_place=True))
    write("raster", f"{name}_thread", raster(export, thread))
    write("raster", f"{name}_single_point", raster(export, [(3, 3)]))
    write("raster", f"{name}_at_int_max", raster(export, square, (edge("MAX-11"), edge("MAX-11"))))
    write("raster", f"{name}_at_int_min", raster(export, square, (edge("MIN+11"), edge("MIN"))))
    write("raster", f"{name}_huge", bytes([export, 15, 0, 4]) + raw32(-5) + raw32(7) +
          raw32(2**30) + raw32(-2**30) + raw32(0) + raw32(0) + raw32(9) + raw32(9) + bytes([0]))

# affine: selector, then the op's fields.
def pt(x, y, enc=small):
    return enc(x) + enc(y)

write("affine", "matrix_quarter_turn", bytes([0]) + pt(0, 0) + pt(10, 0) + bytes([1]) + pt(0, 10) +
      bytes([1, 1]))
write("affine", "matrix_double_scale", bytes([0]) + pt(5, 5) + pt(10, 0) + bytes([1]) + pt(20, 0) +
      bytes([1, 1]))
write("affine", "matrix_start_is_center", bytes([0]) + pt(3, 4) + pt(3, 4) + bytes([1]) + pt(9, 9) +
      bytes([1, 1]))
write("affine", "matrix_extremes", bytes([0]) + edge("MIN") + edge("MIN") + edge("MAX") +
      edge("MAX") + bytes([1]) + edge("MIN") + edge("MAX") + bytes([1, 1]))
pts = [(10, 0), (-10, 0), (3, 4), (-3, -4), (0, 0)]
point_set = bytes([len(pts)]) + b"".join(pt(x, y) for x, y in pts) + bytes([0, 0])
write("affine", "rotate_30", bytes([1]) + pt(0, 0) + dbl_small(30) + point_set)
write("affine", "rotate_nan", bytes([1]) + pt(0, 0) + dbl_raw(float("nan")) + point_set)
write("affine", "rotate_in_place", bytes([1]) + pt(2, 2) + dbl_small(-90) + point_set[:-1] + bytes([0x80]))
write("affine", "scale_half_shift", bytes([2, 200]) + dbl_small(1) + dbl_small(0) + dbl_small(0.5) +
      dbl_small(0) + dbl_small(1) + dbl_small(-0.5) + point_set)
write("affine", "scale_huge", bytes([2, 200]) + dbl_raw(1e300) + dbl_small(0) + dbl_raw(float("inf")) +
      dbl_small(0) + dbl_raw(-1e-310) + dbl_small(-0.5) + point_set)
extreme_set = bytes([4]) + edge("MIN") + edge("MAX") + edge("MAX") + edge("MIN") + raw32(2147483520) + \
    raw32(-2147483520) + edge("2^24") + edge(-1) + bytes([0, 0])
write("affine", "scale_extreme_points", bytes([2, 200]) + dbl_small(1) + dbl_small(0) + dbl_small(0) +
      dbl_small(0) + dbl_small(1) + dbl_small(0) + extreme_set)
# Off-diagonal entries both within FLT_EPSILON, so cv::transform drops them
# (how 64..95 scales them to 2 * FLT_EPSILON * sin(v)), on points far along
# one axis, where a kept term would move the other coordinate by 126.
axis_set = bytes([2]) + small(0) + edge("MAX") + edge("MAX") + small(0) + bytes([0, 0])
write("affine", "scale_tiny_shear", bytes([2, 80]) + dbl_small(1) + dbl_small(0.25) + dbl_small(0) +
      dbl_small(-0.25) + dbl_small(1) + dbl_small(0) + axis_set)
write("affine", "angle_right", bytes([3]) + pt(0, 0) + pt(0, 1) + bytes([1]) + pt(1, 0) + bytes([1]))
write("affine", "angle_wrapped", bytes([3]) + edge("MIN") + small(0) + edge("MAX") + small(0) +
      bytes([1]) + edge("MIN+11") + small(0) + bytes([1]))

# intersection: shape, base, n, offsets (int8 / 4 each), count, line, tolerance, extendLine, nulls
ring = [(4 * x, 4 * y) for x, y in
        [(0, -10), (5, -8), (8, -5), (10, 0), (8, 5), (5, 8), (0, 10), (-5, 8), (-8, 5), (-10, 0),
         (-8, -5), (-5, -8)]]
def intersection(shape, line, tolerance, extend=None, base=pt(0, 0), contour=ring):
    data = bytes([shape]) + base + bytes([len(contour)]) + offsets(contour) + bytes([0])
    data += pt(0, 0) + pt(0, 0)  # unused line fields when the line is near the base
    data += bytes(v & 0xFF for v in line)
    data += small(tolerance) if shape & 0x20 else bytes([tolerance])
    if shape & 0x40:
        data += bytes([extend])
    return data + bytes([0])

write("intersection", "two_crossings", intersection(0, (-30, 0, 30, 0), 2))
write("intersection", "one_crossing", intersection(0, (-20, 0, 0, 0), 2))
write("intersection", "along_an_edge", intersection(0x20, (-20, -20, 20, -20), 3))
write("intersection", "extended", intersection(0x40, (-6, 0, 6, 0), 2, extend=0))
write("intersection", "extend_any_byte", intersection(0x40, (-6, 0, 6, 0), 2, extend=0x80))
write("intersection", "negative_tolerance", intersection(0x20, (-30, 0, 30, 0), -4))
write("intersection", "start_equals_end", intersection(0x1c, (-10, 0, 10, 0), 3))
write("intersection", "far_points", bytes([1]) + pt(0, 0) + bytes([3]) + edge("MIN") + edge("MAX") +
      edge("MAX") + edge("MIN") + small(0) + small(0) + bytes([0]) + edge("MIN") + small(0) +
      edge("MAX") + small(0) + bytes([5, 0]))

# A traced square (shape 0x80: each point a step from the last), a line along
# its top edge and one across it.
steps = bytes([5] * 30 + [7] * 30 + [3] * 30 + [1] * 30)
def traced(line, tolerance):
    data = bytes([0x80]) + pt(0, 0) + bytes([len(steps)]) + steps + bytes([0])
    data += pt(0, 0) + pt(0, 0) + bytes(v & 0xFF for v in line) + bytes([tolerance])
    return data + bytes([0])

write("intersection", "traced_along_top_edge", traced((-10, 0, 80, 0), 1))
write("intersection", "traced_across", traced((-20, 30, 80, 30), 1))
