#!/usr/bin/env bash
# Fuzzes one reader of outside input (libFuzzer, ASan, UBSan), by hand:
#   tests/fuzz/run-fuzz.sh [TARGET] [SECONDS] [JOBS]    (default: xm, 360 seconds, 2 jobs)
# TARGET: xm   the XM loader and a render of what it loads
#         xml  the XML front (settings/XmlGrammar, settings/CompactXmlTree) against
#              JUCE's XmlDocument and XmlElement::writeTo
#         autorun  an autorun.inf value's UTF-16 units to the candidate path
#         pe   the signature engine's executable test and signature search
# CPU time is about SECONDS x JOBS. The seed corpus is generated (make-seeds.py) and
# grows in $KX_BUILD_DIR/fuzz-corpus/TARGET; findings are written to
# tests/fuzz/findings/TARGET/. Keep each real one, once fixed, in
# tests/fuzz/regressions/TARGET/, which the native tests replay.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
target=xm
case "${1:-}" in
  xm|xml|autorun|pe) target="$1"; shift ;;
esac
seconds="${1:-360}"
jobs="${2:-2}"
build="${KX_BUILD_DIR:-$root/build}"
dir=$("$root/scripts/build-native.sh" fuzz)
corpus="$build/fuzz-corpus/$target"
findings="$here/findings/$target"
mkdir -p "$corpus" "$findings"
/usr/bin/python3 "$here/make-seeds.py" "$target" "$corpus"
cp "$here/regressions/$target"/* "$corpus"/ 2>/dev/null || true
options=(-rss_limit_mb=2048 -timeout=30)
case "$target" in
  xm)      binary=xmfuzz;      options+=(-max_len=262144) ;;
  xml)     binary=xmlfuzz;     options+=(-max_len=8192 -dict="$here/xml.dict") ;;
  autorun) binary=autorunfuzz; options+=(-max_len=1024) ;;
  pe)      binary=pefuzz;      options+=(-max_len=4096) ;;
esac
cd "$findings"
# -fork: each job gets the time on its own core; a finding stops the run.
"$dir/bin/$binary" -fork="$jobs" -max_total_time="$seconds" "${options[@]}" \
  -artifact_prefix="$findings/" "$corpus"
