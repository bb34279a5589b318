#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it does nothing when everything is present already.
set -euo pipefail

packages=(
  cmake ninja-build make dpkg-dev ccache
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 libz-mingw-w64-dev
  juce-modules-source googletest
  wine wine64 xvfb xdotool imagemagick x11-utils
  nsis python3-pytest python3-pytest-xdist python3-pil icoutils
  clang libclang-rt-14-dev zlib1g-dev openmpt123 python3-numpy pulseaudio
  # python3-cryptography: the tests' TLS authorities and scripts/publish-definitions.py
  python3-cryptography tesseract-ocr tesseract-ocr-eng
  # python3-pefile: the tests read the programs' manifests back
  python3-pefile
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" || missing+=(wine32:i386)

# The image libraries are built from Debian's sources, which need a deb-src entry.
need_src=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  need_src=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ]; then
  exit 0
fi

if [ $need_src -eq 1 ]; then
  # deb822 form with the same Signed-By as Debian's own entry, or apt refuses the mix
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kestrix-src.sources >/dev/null
fi
if ! dpkg --print-foreign-architectures | grep -q i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
