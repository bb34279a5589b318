# Sourced by the project's scripts: a display and a private Wine prefix for running
# the Windows binaries. Never touches the user's ~/.wine.
#   kx_ensure_display        use $DISPLAY when it answers, else start an Xvfb
#   kx_new_prefix DIR        make DIR a fresh prefix (a copy of a cached template)
#   kx_wine ARGS...          run a 64-bit program in $WINEPREFIX
#   kx_reg_add ARGS...       reg.exe in the 64-bit registry view

KX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KX_CACHE="${KESTRIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
KX_WINE64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
[ -x /usr/lib/wine/wine64 ] && KX_WINE64=/usr/lib/wine/wine64

kx_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  KX_XVFB_PID=$!
  # Xvfb writes its display number once it accepts clients; a busy machine may take
  # seconds to get there.
  local i
  for i in $(seq 1 600); do
    [ -s "$fdfile" ] && break
    kill -0 "$KX_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  export KX_XVFB_PID
  KX_STARTED_XVFB=1
}

kx_stop_display() {
  if [ "${KX_STARTED_XVFB:-0}" = 1 ] && [ -n "${KX_XVFB_PID:-}" ]; then
    kill "$KX_XVFB_PID" 2>/dev/null || true
    wait "$KX_XVFB_PID" 2>/dev/null || true
  fi
}

# How a template prefix is made. The template is cached under a key of the Wine
# version and this recipe, so editing other helpers here does not boot Wine again.
kx_make_template() {
  local template=$1
  WINEPREFIX="$template" wineboot -i >/dev/null 2>&1
  # Without a window manager, hiding a window blocks for seconds unless Wine
  # manages its windows itself.
  WINEPREFIX="$template" "$KX_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX="$template" wineserver -w
}

# A settled prefix made once per machine; tests copy it instead of booting Wine.
kx_template_prefix() {
  local key template
  key=$( (wine64 --version 2>/dev/null; declare -f kx_make_template) | sha1sum | cut -c1-10)
  template="$KX_CACHE/wine-template-$key"
  if [ ! -f "$template/.ready" ]; then
    mkdir -p "$KX_CACHE"
    (
      exec 9>"$KX_CACHE/wine-template.lock"
      flock 9
      if [ ! -f "$template/.ready" ]; then
        rm -rf "$template"
        kx_make_template "$template"
        touch "$template/.ready"
      fi
    )
  fi
  echo "$template"
}

# A new prefix is a copy of the template, except for the system folders of its
# C:\windows (1.2 of its 1.3 GB), which are hard links: Wine never writes its DLLs at
# run time (only a wineboot update does, and a new Wine version gets a new template),
# so dozens of prefixes side by side cost seconds and megabytes instead of minutes and
# gigabytes. The registry files, which Wine rewrites in place, are real copies.
kx_new_prefix() {
  local dir=$1 template shared
  template=$(kx_template_prefix)
  rm -rf "$dir"
  mkdir -p "$dir"
  shared=(system32 syswow64 winsxs)
  tar -C "$template" "${shared[@]/#/--exclude=./drive_c/windows/}" -cf - . | tar -C "$dir" -xf -
  for d in "${shared[@]}"; do
    cp -al "$template/drive_c/windows/$d" "$dir/drive_c/windows/$d"
  done
  export WINEPREFIX="$dir"
}

kx_wine() { "$KX_WINE64" "$@"; }
kx_reg_add() { "$KX_WINE64" reg add "$@" /f >/dev/null; }
