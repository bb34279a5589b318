#!/usr/bin/env bash
# Builds everything and runs every test under Wine, each test group in a Wine prefix
# and on an Xvfb display of its own, groups side by side.
#   scripts/test.sh                 all tests
#   scripts/test.sh unit [REGEX]    only the unit/component tests (ctest -R REGEX)
#   scripts/test.sh e2e [ARGS]      only the end-to-end tests (extra pytest ARGS, e.g. -k name)
#   scripts/test.sh native          only the native tests (the player, the XML front, the
#                                   autorun value, the engine's byte tests, the fuzzers' kept
#                                   inputs; plain and under ASan/UBSan) and the player's
#                                   comparison with openmpt123 (also part of "all")
# KX_TEST_JOBS sets how many groups run at once (default: the number of cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
export KX_BUILD_DIR="${KX_BUILD_DIR:-$root/build}"
what="${1:-all}"
[ $# -gt 0 ] && shift
case "$what" in all|unit|e2e|native) ;; *) echo "usage: $0 [all|unit [REGEX]|e2e [PYTEST ARGS]|native]" >&2; exit 2 ;; esac
jobs="${KX_TEST_JOBS:-$(nproc)}"

phases=()
declare -A seconds result
run_phase() {
  local name=$1 started status=0
  shift
  started=$(date +%s%N)
  "$@" || status=$?
  seconds[$name]=$(( ($(date +%s%N) - started) / 1000000 ))
  result[$name]=$([ $status -eq 0 ] && echo passed || echo FAILED)
  phases+=("$name")
  return $status
}

summary() {
  local name
  echo
  echo "Phase times:"
  for name in "${phases[@]}"; do
    printf '  %-8s %5d.%d s  %s\n' "$name" $(( seconds[$name] / 1000 )) $(( seconds[$name] % 1000 / 100 )) "${result[$name]}"
  done
}

source "$here/wine-env.sh"

build_all() {
  "$here/build.sh"
  # Made once here, so parallel groups copy it instead of racing to boot Wine.
  kx_template_prefix >/dev/null
  if [ "$what" = all ] || [ "$what" = native ]; then
    "$here/build-native.sh" >/dev/null
    "$here/build-native.sh" sanitize >/dev/null
  fi
}

native_tests() {
  local native sanitized status=0
  native="$KX_BUILD_DIR/native"
  sanitized="$KX_BUILD_DIR/native-sanitize"
  "$native/bin/KestrixNativeTests" --gtest_brief=1 || status=1
  "$sanitized/bin/KestrixNativeTests" --gtest_brief=1 || status=1
  /usr/bin/python3 "$root/tests/music/compare_reference.py" "$native/bin/xmrender" || status=1
  return $status
}

unit_tests() {
  local regex=()
  [ $# -gt 0 ] && regex=(-R "$1")
  rm -rf "$KX_BUILD_DIR/win64/test-prefixes"
  ctest --test-dir "$KX_BUILD_DIR/win64" --output-on-failure --timeout 300 -j "$jobs" "${regex[@]}"
}

e2e_tests() {
  # Tests are spread over the workers one by one; each worker starts its own Xvfb and
  # makes a prefix for each module it runs tests of. Tests that build on one another
  # carry an xdist_group mark and stay together, in order.
  local workers=$jobs
  # A base folder of this build's own: pytest prunes the numbered folders of other runs
  # in the shared /tmp/pytest-of-$USER, which a run beside this one may still be using.
  (cd "$root/tests/e2e" && /usr/bin/python3 -m pytest -q -p no:cacheprovider -n "$workers" --dist loadgroup --durations=15 \
     --basetemp "$KX_BUILD_DIR/e2e-tmp" "$@")
}

status=0
trap summary EXIT
run_phase build build_all
case "$what" in
  native) run_phase native native_tests || status=1 ;;
  unit)   run_phase unit unit_tests "$@" || status=1 ;;
  e2e)    run_phase e2e e2e_tests "$@" || status=1 ;;
  all)
    run_phase native native_tests || status=1
    run_phase unit unit_tests || status=1
    run_phase e2e e2e_tests || status=1
    ;;
esac
exit $status
