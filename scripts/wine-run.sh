#!/usr/bin/env bash
# Runs one Windows program under wine64, in $WINEPREFIX when the caller set one
# (scripts/test.sh does), otherwise in a private prefix under the build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
kx_ensure_display
trap kx_stop_display EXIT
if [ -z "${WINEPREFIX:-}" ]; then
  prefix="${KX_BUILD_DIR:-$KX_ROOT/build}/wineprefix-dev"
  [ -f "$prefix/.ready" ] || kx_new_prefix "$prefix"
  export WINEPREFIX="$prefix"
fi
"$KX_WINE64" "$@"
