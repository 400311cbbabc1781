#!/bin/sh
# Builds the slide page into OUT (a static folder any server can serve):
#   sh site/build.sh OUT PACKAGE_DIR [DEPS_DIR]
# PACKAGE_DIR holds the falvoret package's browser files (index.js and its
# .wasm). npm packages come from the committed lockfile (npm ci, into
# DEPS_DIR, by default OUT/../site-deps, which the browser tests use too);
# the slide's pyramid is made with libvips and kept between builds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: sh site/build.sh OUT PACKAGE_DIR [DEPS_DIR]" >&2
    exit 2
fi
out=$1
package=$2
[ -f "$package/index.js" ] || { echo "site/build.sh: no falvoret package in $package" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
deps=${3:-$(dirname "$out")/site-deps}

# npm packages, again only when the lockfile changed.
mkdir -p "$deps"
if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [ ! -d "$deps/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$deps/"
    (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

sh "$here/tools/make-slide.sh" "$out/slide"

rm -rf "$out/app" "$out/openseadragon" "$out/falvoret" "$out/samples"
mkdir -p "$out/app" "$out/openseadragon" "$out/falvoret" "$out/samples"
cp "$here/web/index.html" "$out/"
cp "$here/web/style.css" "$here"/src/*.js "$out/app/"
cp "$deps/node_modules/openseadragon/build/openseadragon/openseadragon.min.js" "$out/openseadragon/"
cp -R "$deps/node_modules/openseadragon/build/openseadragon/images" "$out/openseadragon/"
cp -R "$package"/. "$out/falvoret/"
cp "$here/../samples/hand_trace.csv" "$here/../samples/slide_annotations.geojson" "$out/samples/"
