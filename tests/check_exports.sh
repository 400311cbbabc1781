#!/bin/sh
# The library's dynamic symbol table holds exactly the nine exports, with
# plain C names, and a SONAME that carries the major version.
set -eu
library=$1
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
if [ "$soname" != "libFalvoret.so.1" ]; then
    echo "SONAME is '$soname', expected libFalvoret.so.1"
    exit 1
fi
if ! strings "$library" | grep -qx 'Falvoret version 1.0.1.6'; then
    echo "version string missing"
    exit 1
fi
real=$(readlink -f "$library")
case "$real" in
    */libFalvoret.so.1.0.1.6) ;;
    *) echo "real file is $real, expected libFalvoret.so.1.0.1.6"; exit 1 ;;
esac
echo "nine exports, SONAME libFalvoret.so.1, version 1.0.1.6"
