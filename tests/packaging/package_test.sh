#!/bin/bash
# package_test.sh BUILD_DIR SOURCE_DIR PWSIM
# Makes the Debian packages of BUILD_DIR with CPack (into BUILD_DIR/packages)
# and checks them: what each holds, the library's soname and symbol
# versions, the computed dependencies, lintian without errors, and the C
# example built against libio5309-dev in a staging root, through
# pkg-config and through find_package(io5309), then run on the demo line.
set -euo pipefail
build=$1
src=$2
pwsim=$3
out=$build/packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$out"
(cd "$build" && cpack --config CPackConfig.cmake -B "$out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb() { ls "$out"/"$1"_*.deb 2>/dev/null | head -n1; }
program=$(deb phasewarden)
lib=$(deb libio5309)
dev=$(deb libio5309-dev)
[ -n "$program" ] && [ -n "$lib" ] && [ -n "$dev" ] || fail "packages missing: $(ls "$out")"

# ---- contents ----
has() { # has DEB PATH-REGEX...
  local d=$1 list
  shift
  list=$(dpkg-deb -c "$d" | awk '{print $6}')
  for p in "$@"; do
    grep -Eq "^\./$p$" <<<"$list" || fail "$(basename "$d") lacks $p"
  done
}
has "$program" usr/bin/phasewarden usr/bin/pwsim usr/bin/pwctl \
  usr/share/applications/phasewarden.desktop usr/share/icons/hicolor/scalable/apps/phasewarden.svg \
  usr/share/man/man1/phasewarden.1.gz usr/share/man/man1/pwsim.1.gz usr/share/man/man1/pwctl.1.gz \
  usr/share/phasewarden/help/index.html usr/share/phasewarden/help/port-menu.html \
  usr/share/doc/phasewarden/copyright usr/share/doc/phasewarden/changelog.Debian.gz \
  usr/share/doc/phasewarden/README.Debian
has "$lib" 'usr/lib/(.*/)?libio5309\.so\.1\.0\.0' 'usr/lib/(.*/)?libio5309\.so\.1' \
  'usr/lib/(.*/)?libpwportio\.so\.1(\.0\.0)?' usr/share/doc/libio5309/copyright
has "$dev" usr/include/io5309.h usr/include/io5309_core.h 'usr/lib/(.*/)?libio5309\.so' \
  'usr/lib/(.*/)?pkgconfig/io5309\.pc' 'usr/lib/(.*/)?cmake/io5309/io5309Config\.cmake' \
  'usr/lib/(.*/)?cmake/io5309/io5309ConfigVersion\.cmake' usr/share/doc/libio5309-dev/copyright \
  usr/share/doc/libio5309-dev/examples/c/read_transducer.c
# The program package holds no library, the library package no header.
# (Outputs are read whole before grep: with pipefail, grep -q ending a
# pipe early would fail the writer.)
grep -q '\.so' <<<"$(dpkg-deb -c "$program")" && fail "phasewarden holds a shared library"
grep -q '\.h$' <<<"$(dpkg-deb -c "$lib")" && fail "libio5309 holds a header"

# ---- the library: soname, versioned symbols, shlibs ----
stage=$work/stage
for d in "$lib" "$dev"; do dpkg-deb -x "$d" "$stage"; done
so=$(find "$stage" -name 'libio5309.so.1.0.0' | head -n1)
grep -q 'SONAME.*\[libio5309\.so\.1\]' <<<"$(readelf -d "$so")" || fail "soname"
syms=$(readelf --dyn-syms -W "$so")
grep -q ' comOpenDevice@@IO5309_1$' <<<"$syms" || fail "symbol version IO5309_1"
grep -qv '@@IO5309_1$' <<<"$(awk '$5 == "GLOBAL" && $7 != "UND" && $7 != "ABS" {print $8}' <<<"$syms")" &&
  fail "an export without the version"
dpkg-deb -e "$lib" "$work/control-lib"
grep -q '^libio5309 1 libio5309 (= ' "$work/control-lib/shlibs" || fail "shlibs"
grep -q 'ldconfig' "$work/control-lib/triggers" || fail "ldconfig trigger"

# The package's README tells how to get at the serial ports.
readme=$(dpkg-deb --fsys-tarfile "$program" | tar -xO ./usr/share/doc/phasewarden/README.Debian)
grep -q 'usermod -aG dialout' <<<"$readme" || fail "README.Debian lacks the serial port access"

# ---- dependencies ----
depends=$(dpkg-deb -f "$program" Depends)
grep -q 'libio5309 (= ' <<<"$depends" || fail "phasewarden does not depend on libio5309: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Qt not in the computed dependencies: $depends"
grep -q 'libc6' <<<"$(dpkg-deb -f "$lib" Depends)" || fail "libio5309 dependencies not computed"

# ---- lintian ----
lintian --fail-on error --tag-display-limit 0 "$program" "$lib" "$dev" | tee "$work/lintian.log"

# ---- the C example against the staged -dev files ----
pcdir=$(dirname "$(find "$stage" -name io5309.pc)")
flags=$(PKG_CONFIG_PATH=$pcdir PKG_CONFIG_LIBDIR=$pcdir pkg-config --cflags --libs io5309)
grep -q -- "-lio5309" <<<"$flags" || fail "pkg-config: $flags"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Werror "$stage"/usr/share/doc/libio5309-dev/examples/c/read_transducer.c $flags \
  -Wl,-rpath-link,"$(dirname "$so")" -o "$work/example_pc"
libdir=$(dirname "$so")
LD_LIBRARY_PATH=$libdir "$src/tests/examples/run_example.sh" "$pwsim" "$work/example_pc"

mkdir -p "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(example C)
find_package(io5309 1 REQUIRED)
add_executable(example_cmake $stage/usr/share/doc/libio5309-dev/examples/c/read_transducer.c)
target_link_libraries(example_cmake PRIVATE io5309::io5309)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$stage/usr" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath-link,$libdir" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "find_package(io5309)"; }
cmake --build "$work/cmake/build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "cmake build"; }
LD_LIBRARY_PATH=$libdir "$src/tests/examples/run_example.sh" "$pwsim" "$work/cmake/build/example_cmake"

# ---- the desktop file ----
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb -x "$program" "$work/program"
  desktop-file-validate "$work/program/usr/share/applications/phasewarden.desktop"
fi
echo "packages: $(cd "$out" && ls -- *.deb | tr '\n' ' ')"
