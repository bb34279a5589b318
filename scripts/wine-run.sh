#!/usr/bin/env bash
# Runs one Windows program under wine64.
#   - with KX_ISOLATED_PREFIX=DIR (what ctest sets for each test group): in a fresh
#     prefix at DIR and on an Xvfb of its own, both removed afterwards, so groups can
#     run side by side without seeing each other's registry, files or windows;
#   - else in $WINEPREFIX when the caller set one;
#   - else in a private prefix under the build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

if [ -n "${KX_ISOLATED_PREFIX:-}" ]; then
  unset DISPLAY
  kx_ensure_display
  kx_new_prefix "$KX_ISOLATED_PREFIX"
  finish() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    kx_stop_display
    rm -rf "$KX_ISOLATED_PREFIX"
  }
  trap finish EXIT
  status=0
  "$KX_WINE64" "$@" || status=$?
  exit $status
fi

kx_ensure_display
trap kx_stop_display EXIT
if [ -z "${WINEPREFIX:-}" ]; then
  prefix="${KX_BUILD_DIR:-$KX_ROOT/build}/wineprefix-dev"
  [ -f "$prefix/.ready" ] || kx_new_prefix "$prefix"
  export WINEPREFIX="$prefix"
fi
"$KX_WINE64" "$@"
