#!/bin/sh
# Makes the page's sample slide: a generated tissue-like image (pink
# stroma in lobes on a pale background, dark nuclei, fine texture) cut into
# a deep-zoom (DZI) pyramid with libvips, so that nothing large is kept in
# the repository. Usage: make-slide.sh OUT_DIR [SCALE]
# Writes OUT_DIR/slide.dzi and OUT_DIR/slide_files/. The picture is drawn
# at 6144 x 4608 and enlarged SCALE times (default 4: 24576 x 18432).
# A pyramid already made with the same parameters is kept as it is.
set -eu
out=$1
scale=${2:-4}
width=6144
height=4608
stamp="slide $width x $height x $scale, v1"
if [ -f "$out/slide.dzi" ] && [ "$(cat "$out/slide.stamp" 2>/dev/null)" = "$stamp" ]; then
    exit 0
fi
command -v vips >/dev/null || { echo "make-slide.sh: vips not found (Debian: libvips-tools)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/falvoret-slide.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
# Lobes: two octaves of Perlin noise, cut at a level, edges softened.
vips perlin lobe1.v $width $height --cell-size 900 --seed 7
vips perlin lobe2.v $width $height --cell-size 220 --seed 11
vips linear lobe2.v lobe2s.v 0.35 0
vips add lobe1.v lobe2s.v lobes.v
vips relational_const lobes.v tissue.v more 0.08
vips gaussblur tissue.v tissue-soft.v 1.2
# Texture and nuclei (Worley cells: near a cell's seed point is a nucleus).
vips perlin grain.v $width $height --cell-size 20 --seed 3
vips worley cells.v $width $height --cell-size 20 --seed 5
vips relational_const cells.v nuclei.v less 2.3
vips boolean tissue.v nuclei.v nuclei-in.v and
vips gaussblur nuclei-in.v nuclei-soft.v 0.7
vips linear grain.v stroma.v "16 24 12" "226 158 190"
vips linear grain.v stain.v "22 16 22" "92 52 138"
vips linear grain.v glass.v "3 3 3" "243 241 245"
vips ifthenelse tissue-soft.v stroma.v glass.v colour1.v --blend
vips ifthenelse nuclei-soft.v stain.v colour1.v colour2.v --blend
vips cast colour2.v small.v uchar
rm -rf "$out/slide.dzi" "$out/slide_files"
vips resize small.v "$out/slide.dz[container=fs,tile-size=256,overlap=1,suffix=.jpg[Q=82],layout=dz]" "$scale" --kernel linear
rm -f "$out/slide.dz"  # the empty file the command line leaves under the name it was given
echo "$stamp" >"$out/slide.stamp"
