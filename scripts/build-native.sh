#!/usr/bin/env bash
# Builds the music player's core with the host compiler into $KX_BUILD_DIR/native
# (xmrender, the native tests, the benchmark).
#   scripts/build-native.sh            optimised build
#   scripts/build-native.sh sanitize   the same under ASan/UBSan, in native-sanitize/
#   scripts/build-native.sh fuzz       the libFuzzer target (clang), in native-fuzz/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${KX_BUILD_DIR:-$root/build}"
kind="${1:-plain}"
case "$kind" in
  plain)    dir="$build/native"; opts=() ;;
  sanitize) dir="$build/native-sanitize"; opts=(-DKX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++) ;;
  fuzz)     dir="$build/native-fuzz"; opts=(-DKX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [plain|sanitize|fuzz]" >&2; exit 2 ;;
esac
source "$here/compiler-cache.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root/native" -B "$dir" -G Ninja "${opts[@]}" "${KX_COMPILER_LAUNCHER[@]}" >/dev/null
fi
cmake --build "$dir" -j "${KX_JOBS:-$(nproc)}" >&2
echo "$dir"
