# Sourced by the build scripts: compiles go through ccache, whose cache sits beside the
# other cached libraries. Paths are hashed relative to the checkout, so a fresh clone
# (or a second worktree) reuses what an earlier one compiled.
KX_CCACHE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KX_COMPILER_LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-${KESTRIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix}/ccache}"
  export CCACHE_BASEDIR="$KX_CCACHE_ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  # juce_core.cpp holds __DATE__ and __TIME__ (for Time::getCompilationDate, which nothing
  # here calls), so without this its host builds, half a minute each, were never cached.
  export CCACHE_SLOPPINESS=time_macros
  KX_COMPILER_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
