#!/usr/bin/env bash
# Builds libpng, libjpeg-turbo and the JUCE library for mingw-w64 x86_64 into a
# cache folder outside the source tree, and prints that folder's path.
# Each piece is built only when it is missing, so fresh clones reuse it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
jobs="${KX_JOBS:-$(nproc)}"
cache="${KESTRIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix}"

# The key covers everything that decides what the libraries contain.
key=$(cat "$here/build-deps.sh" "$root/cmake/JuceSettings.cmake" "$root/deps/juce/CMakeLists.txt" \
          "$root/deps/include/jpeglib.h" "$root/cmake/toolchain-mingw-x86_64.cmake" \
      | sha1sum | cut -c1-12)
prefix="$cache/deps-$key"
toolchain="$root/cmake/toolchain-mingw-x86_64.cmake"
mkdir -p "$cache/src" "$prefix"
exec 9>"$cache/deps.lock"
flock 9   # parallel builds of fresh clones wait for one another here

fetch_source() {  # package name, glob of the unpacked folder
  local pkg=$1 pattern=$2 dir
  dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pattern" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$cache/src" && apt-get source -qq "$pkg" >/dev/null 2>&1)
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "$pattern" | head -n1)
  fi
  [ -n "$dir" ] || { echo "could not fetch the source of $pkg" >&2; exit 1; }
  echo "$dir"
}

if [ ! -f "$prefix/lib/libpng16.a" ] && [ ! -f "$prefix/lib/libpng.a" ]; then
  src=$(fetch_source libpng1.6 'libpng1.6-*')
  rm -rf "$prefix/build-png"
  cmake -S "$src" -B "$prefix/build-png" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DSKIP_INSTALL_EXECUTABLES=ON >/dev/null
  cmake --build "$prefix/build-png" -j "$jobs" >/dev/null
  cmake --install "$prefix/build-png" >/dev/null
  rm -rf "$prefix/build-png"
fi

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  src=$(fetch_source libjpeg-turbo 'libjpeg-turbo-*')
  rm -rf "$prefix/build-jpeg"
  cmake -S "$src" -B "$prefix/build-jpeg" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$prefix/build-jpeg" -j "$jobs" >/dev/null
  cmake --install "$prefix/build-jpeg" >/dev/null
  # JUCE defines JPEG_INTERNALS with a system jpeglib, which needs jpegint.h.
  cp "$src/jpegint.h" "$prefix/include/"
  rm -rf "$prefix/build-jpeg"
fi

if [ ! -f "$prefix/lib/libkxjuce.a" ]; then
  rm -rf "$prefix/build-juce"
  cmake -S "$root/deps/juce" -B "$prefix/build-juce" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DDEPS_PREFIX="$prefix" >/dev/null
  cmake --build "$prefix/build-juce" -j "$jobs" >&2
  cmake --install "$prefix/build-juce" >/dev/null
  rm -rf "$prefix/build-juce"
fi
echo "$prefix"
