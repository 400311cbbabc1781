#!/bin/sh
# The library's dynamic symbol table holds exactly the nine exports, with
# plain C names, a SONAME that carries the major version, and the version
# the build took from the header (passed as the second argument).
set -eu
library=$1
version=$2
major=${version%%.*}
expected="AngleBetweenTwoLine
ContourArea
GetContourPointByPoint
GetContourPointByPointEliminateSelfCross
GetContourWithLineAA
GetRotationTransMat
LineContourIntersection
RotateAndScalePoints
RotatePoints"
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from the nine exports:"
    printf '%s\n' "$actual"
    exit 1
fi
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
if [ "$soname" != "libFalvoret.so.$major" ]; then
    echo "SONAME is '$soname', expected libFalvoret.so.$major"
    exit 1
fi
if ! strings "$library" | grep -qxF "Falvoret version $version"; then
    echo "version string missing"
    exit 1
fi
real=$(readlink -f "$library")
case "$real" in
    */libFalvoret.so."$version") ;;
    *) echo "real file is $real, expected libFalvoret.so.$version"; exit 1 ;;
esac
echo "nine exports, SONAME libFalvoret.so.$major, version $version"
