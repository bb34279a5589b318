#!/usr/bin/env bash
# Builds the Windows binaries (incrementally) into $KX_BUILD_DIR (default: build/).
# Installs missing packages and the cached image libraries and JUCE on first use.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${KX_BUILD_DIR:-$root/build}"

"$here/setup-machine.sh"
prefix=$("$here/build-deps.sh")
source "$here/compiler-cache.sh"
if [ ! -f "$build/win64/build.ninja" ] || ! grep -q "KX_DEPS_PREFIX:PATH=$prefix\$" "$build/win64/CMakeCache.txt"; then
  cmake -S "$root" -B "$build/win64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKX_DEPS_PREFIX="$prefix" "${KX_COMPILER_LAUNCHER[@]}" >/dev/null
fi
cmake --build "$build/win64" -j "${KX_JOBS:-$(nproc)}" "$@"
