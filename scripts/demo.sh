#!/usr/bin/env bash
# The main job: builds if needed and starts Kestrix under Wine on a demo installation
# with its main window shown. Uses a Wine prefix of the project's own (never ~/.wine).
# With a display it runs there until you end it from the tray; without one it runs
# on a private Xvfb, saves screenshots and ends.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
export KX_BUILD_DIR="${KX_BUILD_DIR:-$root/build}"
"$here/build.sh" >/dev/null

source "$here/wine-env.sh"
had_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then had_display=1; fi
kx_ensure_display

demo="$KX_BUILD_DIR/demo"
bin="$KX_BUILD_DIR/win64/bin"
shots="$demo/screenshots"
install_dir="$demo/Kestrix"
stick="$demo/usb-stick"
rm -rf "$shots" "$install_dir" "$stick"
mkdir -p "$shots" "$install_dir" "$stick"
[ -f "$demo/prefix/.ready" ] || kx_new_prefix "$demo/prefix"
export WINEPREFIX="$demo/prefix"
trap 'wineserver -k 2>/dev/null || true; kx_stop_display' EXIT

cp "$bin/Kestrix.exe" "$bin/resource.dll" "$bin/IcoSweep.exe" "$install_dir/"
mkdir -p "$install_dir/engines" && cp "$bin/GRAVLOK32 Engine.dll" "$install_dir/engines/"
/usr/bin/python3 "$here/make-demo.py" "$install_dir" "$stick"
win_install="Z:$(echo "$install_dir" | tr '/' '\\')"
kx_reg_add 'HKLM\Software\Kestrix' /v path /d "$win_install"
# The USB stick: a removable drive E: holding an autorun.inf and the EICAR test file.
ln -sfn "$stick" "$WINEPREFIX/dosdevices/e:"
kx_reg_add 'HKLM\Software\Wine\Drives' /v 'E:' /d floppy
wineserver -k 2>/dev/null || true; wineserver -w

echo "Starting Kestrix (installation $install_dir)"
kx_wine "$install_dir/Kestrix.exe" -firsttime >/dev/null 2>&1 &
app=$!

# Waits for the window, lets the USB stick arrive and, on Xvfb, answers the prompts.
mode=answer
[ $had_display = 1 ] && mode=user
/usr/bin/python3 "$here/demo-driver.py" "$mode" "$bin/kxmsg.exe" "$KX_WINE64" "$shots" || true

if [ $had_display = 1 ]; then
  echo "Kestrix runs on $DISPLAY; answer its prompts, and end it with the tray icon's Exit."
  wait $app || true
  exit 0
fi
# The main window's title, from the version the program is built with.
title="Kestrix v$(sed -n 's/^project(Kestrix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
kx_wine "$bin/kxmsg.exe" endsession "$title" >/dev/null 2>&1 || true
wait $app || true
echo "Screenshots saved in $shots:"
ls -1 "$shots"
