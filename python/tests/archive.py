"""A generated archive of slide annotations, as whole-slide viewers export
them: FeatureCollections of float-coordinate Polygons and MultiPolygons with
properties, some of them malformed."""
import json
import math
import random
from pathlib import Path

CLASSES = [("Tumor", [200, 0, 0]), ("Stroma", [150, 200, 150]), ("Immune cells", [160, 90, 160])]


def ring(rng, cx, cy, radius, vertices, wobble=0.25):
    """A closed ring of `vertices` points around (cx, cy), its radius
    wobbling by up to `wobble` of `radius`, to two decimals."""
    points = []
    for k in range(vertices):
        a = 2 * math.pi * k / vertices
        r = radius * (1 + wobble * rng.uniform(-1, 1))
        points.append([round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)])
    return points + [points[0]]


BROKEN = [  # geometries a careless export may hold
    {"type": "Point", "coordinates": [10.5, 20.5]},
    {"type": "Polygon", "coordinates": [[]]},
    {"type": "Polygon", "coordinates": [[[1, 2], [3, "4"]]]},
    {"type": "Polygon", "coordinates": [[[1, 2], [3e12, 4]]]},
    None,
]


def annotation(rng, index, broken_every=37):
    cx, cy = rng.uniform(0, 50000), rng.uniform(0, 50000)
    name, colour = CLASSES[index % len(CLASSES)]
    if broken_every and index % broken_every == broken_every - 1:
        geometry = BROKEN[index % len(BROKEN)]
    elif index % 5 == 0:
        geometry = {"type": "MultiPolygon", "coordinates": [
            [ring(rng, cx, cy, rng.uniform(6, 25), rng.randint(10, 30))],
            [ring(rng, cx + 80, cy, rng.uniform(6, 25), rng.randint(10, 30))]]}
    else:
        geometry = {"type": "Polygon", "coordinates": [ring(rng, cx, cy, rng.uniform(6, 30), rng.randint(10, 40))]}
    return {"type": "Feature", "id": f"{index:08x}-annotation", "geometry": geometry,
            "properties": {"objectType": "annotation", "classification": {"name": name, "color": colour},
                           "isLocked": False}}


def make_archive(folder, files=50, features=200, seed=14):
    """Writes `files` slide exports of `features` annotations each into
    `folder` (the 4th as JSON Lines, the 10th not GeoJSON at all) and
    returns their paths in order."""
    rng = random.Random(seed)
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for f in range(files):
        collection = [annotation(rng, f * features + i) for i in range(features)]
        if f == 3:
            path = folder / f"slide-{f:03d}.geojsonl"
            path.write_text("".join(json.dumps(x) + "\n" for x in collection))
        elif f == 9:
            path = folder / f"slide-{f:03d}.geojson"
            path.write_text('{"type": "FeatureCollection", "features": [')  # cut short
        else:
            path = folder / f"slide-{f:03d}.geojson"
            path.write_text(json.dumps({"type": "FeatureCollection", "name": path.name,
                                        "features": collection}))
        paths.append(str(path))
    return paths
