#!/usr/bin/env bash
# Fuzzes the XM loader and a render of what it loads (libFuzzer, ASan, UBSan).
#   tests/fuzz/run-fuzz.sh [SECONDS] [JOBS]    (default: 360 seconds, 2 jobs)
# The seed corpus is generated (the about tune, the comparison modules and small
# variants); findings are written to tests/fuzz/findings/ and kept as regression
# inputs in tests/fuzz/regressions/, which the native tests replay.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-360}"
jobs="${2:-2}"
build="${KX_BUILD_DIR:-$root/build}"
dir=$("$root/scripts/build-native.sh" fuzz)
corpus="$build/fuzz-corpus"
mkdir -p "$corpus" "$here/findings"
/usr/bin/python3 "$here/make-seeds.py" "$corpus"
cp "$here"/regressions/* "$corpus"/ 2>/dev/null || true
cd "$here/findings"
# -fork: each job gets the time on its own core; a finding stops the run.
"$dir/bin/xmfuzz" -fork="$jobs" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 \
  -timeout=30 -artifact_prefix="$here/findings/" "$corpus"
