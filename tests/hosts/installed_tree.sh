#!/bin/sh
# Installs the built library into a fresh prefix and builds the example
# consumer against that installed tree twice, with find_package and with
# pkg-config, then runs both. Nothing from the build tree may be used.
#   installed_tree.sh BUILD_DIR SOURCE_DIR WORK_DIR CMAKE CXX VERSION
# VERSION is the one the build read from the header.
set -eu
build=$1 source=$2 work=$3 cmake=$4 cxx=$5 version=$6
major=${version%%.*}
fail() { echo "installed tree: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

# The library with its SONAME links, the headers, the CMake package, the .pc.
real=$(find "$prefix" -name "libFalvoret.so.$version" -type f)
[ -n "$real" ] || fail "libFalvoret.so.$version not installed"
libdir=$(dirname "$real")
[ "$(readlink "$libdir/libFalvoret.so.$major")" = "libFalvoret.so.$version" ] || fail "no libFalvoret.so.$major link"
[ "$(readlink "$libdir/libFalvoret.so")" = "libFalvoret.so.$major" ] || fail "no libFalvoret.so link"
for header in falvoret.h falvoret.hpp; do
    [ -f "$prefix/include/$header" ] || fail "include/$header not installed"
done
[ -f "$libdir/cmake/Falvoret/FalvoretConfigVersion.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/falvoret.pc" ] || fail "no falvoret.pc"
# OpenCV stays inside the shared library: the package must not ask for it.
if grep -il opencv "$libdir"/cmake/Falvoret/*.cmake "$libdir/pkgconfig/falvoret.pc"; then
    fail "the installed package mentions OpenCV"
fi

# The tool, when it was built: bin/falvoret runs on the installed library,
# and its own component installs it alone.
if [ -x "$build/cli/falvoret" ]; then
    tool="$prefix/bin/falvoret"
    [ -x "$tool" ] || fail "bin/falvoret not installed"
    loaded=$(ldd "$tool" | sed -n 's/.*libFalvoret.so.1 => \(.*\) (.*/\1/p')
    [ -n "$loaded" ] && [ "$(cd "$(dirname "$loaded")" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] \
        || fail "bin/falvoret loads ${loaded:-no libFalvoret}, not the one in $libdir"
    [ "$(printf '0,0\n9,0\n9,9\n0,9\n' | "$tool" area -o -)" = '{
  "job": "area",
  "area": 100
}' ] || fail "bin/falvoret gives a wrong answer"
    "$cmake" --install "$build" --prefix "$work/tool-only" --component Tool >/dev/null
    # The tool, its bash completion and (when help2man made one) its manual page.
    expected="./bin/falvoret
./share/bash-completion/completions/falvoret"
    [ -f "$build/cli/falvoret.1" ] && expected="$expected
./share/man/man1/falvoret.1"
    [ "$(cd "$work/tool-only" && find . -type f | sort)" = "$(printf '%s\n' "$expected" | sort)" ] \
        || fail "component Tool is not bin/falvoret with its completion and manual page"
fi
# The licence and the changelog.
for doc in LICENSE CHANGELOG.md; do
    [ -f "$prefix/share/doc/falvoret/$doc" ] || fail "share/doc/falvoret/$doc not installed"
done

# The Java binding and the ImageJ plugin, when they were built: each its own
# component, one jar each, and the binding's jar finds the library of the
# tree it lies in with nothing set.
if [ -f "$build/java/falvoret-$version.jar" ]; then
    jar="$prefix/share/java/falvoret-$version.jar"
    [ -f "$jar" ] || fail "share/java/falvoret-$version.jar not installed"
    "$cmake" --install "$build" --prefix "$work/java-only" --component Java >/dev/null
    [ "$(cd "$work/java-only" && find . -type f)" = "./share/java/falvoret-$version.jar" ] \
        || fail "component Java is not share/java/falvoret-$version.jar alone"
    mkdir -p "$work/java-probe"
    cat >"$work/java-probe/Probe.java" <<'JAVA'
public class Probe {
    public static void main(String[] args) {
        System.out.println(org.falvoret.Falvoret.libraryPath());
        System.out.println("area " + org.falvoret.Falvoret.contourArea(new int[] {0, 0, 9, 0, 9, 9, 0, 9}));
    }
}
JAVA
    loaded=$(cd "$work/java-probe" && env -u FALVORET_LIBRARY -u LD_LIBRARY_PATH java -cp "$jar" Probe.java) \
        || fail "the installed jar does not run"
    [ "$loaded" = "$(cd "$libdir" && pwd -P)/libFalvoret.so.$version
area 100" ] || fail "the installed jar loads or answers: $loaded"
fi
if [ -f "$build/imagej/plugins/Falvoret_.jar" ]; then
    plugin="$prefix/share/imagej/plugins/Falvoret_.jar"
    [ -f "$plugin" ] || fail "share/imagej/plugins/Falvoret_.jar not installed"
    # The plugin carries the binding, and finds the library from the plugins folder too.
    loaded=$(cd "$work/java-probe" && env -u FALVORET_LIBRARY -u LD_LIBRARY_PATH java -cp "$plugin" Probe.java) \
        || fail "the installed plugin jar does not load the library"
    [ "$loaded" = "$(cd "$libdir" && pwd -P)/libFalvoret.so.$version
area 100" ] || fail "the installed plugin jar loads or answers: $loaded"
    "$cmake" --install "$build" --prefix "$work/imagej-only" --component ImageJ >/dev/null
    [ "$(cd "$work/imagej-only" && find . -type f)" = ./share/imagej/plugins/Falvoret_.jar ] \
        || fail "component ImageJ is not share/imagej/plugins/Falvoret_.jar alone"
fi

# 1. find_package(Falvoret <major>.0 REQUIRED), Falvoret::Falvoret.
"$cmake" -S "$source/examples/consumer" -B "$work/with-cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" \
    || { cat "$work/configure.log"; fail "consumer does not configure"; }
"$cmake" --build "$work/with-cmake" >"$work/build.log" \
    || { cat "$work/build.log"; fail "consumer does not build with find_package"; }
"$work/with-cmake/falvoret-consumer" >"$work/with-cmake.out"

# 2. pkg-config --cflags --libs falvoret.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs falvoret)
pc_libdir=$(pkg-config --variable=libdir falvoret)
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] || fail "pkg-config libdir is $pc_libdir"
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror "$source/examples/consumer/consumer.cpp" \
    $flags -Wl,-rpath,"$pc_libdir" -o "$work/with-pkg-config" || fail "consumer does not build with pkg-config"
"$work/with-pkg-config" >"$work/with-pkg-config.out"
# Hosts built without exceptions can use the C++ header too.
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fno-exceptions -c \
    "$source/examples/consumer/consumer.cpp" $(pkg-config --cflags falvoret) -o "$work/no-exceptions.o" \
    || fail "falvoret.hpp does not build without exceptions"

# Both run against the installed library and say the same.
for program in "$work/with-cmake/falvoret-consumer" "$work/with-pkg-config"; do
    ldd "$program" | grep -q "libFalvoret.so.$major => $libdir" || fail "$program does not load $libdir"
done
cmp -s "$work/with-cmake.out" "$work/with-pkg-config.out" || fail "the two consumers differ"
grep -qxF "library $version" "$work/with-cmake.out" || fail "wrong version line"
grep -qx 'area 1600' "$work/with-cmake.out" || fail "wrong area: $(cat "$work/with-cmake.out")"

# SameMajorVersion: a host asking for the next major must not get this one.
next=$((major + 1))
mkdir -p "$work/wants-2"
cat >"$work/wants-2/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(WantsNext LANGUAGES NONE)
find_package(Falvoret $next.0 QUIET)
if(Falvoret_FOUND)
  message(FATAL_ERROR "Falvoret $major.x accepted for $next.0")
endif()
find_package(Falvoret $major.0 EXACT QUIET)
if(Falvoret_FOUND)
  message(FATAL_ERROR "$version accepted as exactly $major.0")
endif()
find_package(Falvoret $major REQUIRED)
CMAKE
"$cmake" -S "$work/wants-2" -B "$work/wants-2/build" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/wants-2.log" 2>&1 || { cat "$work/wants-2.log"; fail "version check"; }

cat "$work/with-cmake.out"
echo "installed tree serves find_package and pkg-config"
