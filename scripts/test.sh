#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display of its own.
#   scripts/test.sh                 all tests
#   scripts/test.sh unit [REGEX]    only the unit/component tests (ctest -R REGEX)
#   scripts/test.sh e2e [ARGS]      only the end-to-end tests (extra pytest ARGS, e.g. -k name)
#   scripts/test.sh native          only the music player's native tests and its comparison
#                                   with openmpt123 (also part of "all")
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
export KX_BUILD_DIR="${KX_BUILD_DIR:-$root/build}"
what="${1:-all}"
[ $# -gt 0 ] && shift

"$here/build.sh"

source "$here/wine-env.sh"
kx_ensure_display
prefix="$KX_BUILD_DIR/test-prefix"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  kx_stop_display
}
trap cleanup EXIT

status=0
if [ "$what" = all ] || [ "$what" = native ]; then
  native="$("$here/build-native.sh")"
  "$native/bin/KestrixNativeTests" --gtest_brief=1 || status=1
  sanitized="$("$here/build-native.sh" sanitize)"
  "$sanitized/bin/KestrixNativeTests" --gtest_brief=1 || status=1
  /usr/bin/python3 "$root/tests/music/compare_reference.py" "$native/bin/xmrender" || status=1
fi
if [ "$what" = all ] || [ "$what" = unit ]; then
  kx_new_prefix "$prefix"
  regex=()
  [ $# -gt 0 ] && [ "$what" = unit ] && regex=(-R "$1")
  ctest --test-dir "$KX_BUILD_DIR/win64" --output-on-failure --timeout 300 "${regex[@]}" || status=1
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
fi
if [ "$what" = all ] || [ "$what" = e2e ]; then
  extra=()
  [ "$what" = e2e ] && extra=("$@")
  (cd "$root/tests/e2e" && /usr/bin/python3 -m pytest -q -p no:cacheprovider "${extra[@]}") || status=1
fi
exit $status
