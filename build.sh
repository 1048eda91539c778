#!/usr/bin/env bash
# Set up, build and run the game or its tests on a Debian machine.
#   ./build.sh run    build the game and its tools (no tests, benchmarks or
#                     fuzzers) and run the game on the sample scripts in game/
#   ./build.sh test   build everything and run every test (installs the test
#                     tools and the benchmarks' peers too)
#   ./build.sh build  build everything, tests and benchmarks included
# Environment: BUILD_DIR (default build), BUILD_TYPE (default RelWithDebInfo),
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL (the jobs of the build and
# of the tests; default: the number of cores), ENGINE_SYSTEM_ALLOC=ON to route
# engine allocation to the system allocator (for AddressSanitizer/ThreadSanitizer
# builds), SANITIZE=address|address,undefined|thread.
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages, one a line. What building and running the game need:
BUILD_PACKAGES=(
  cmake
  ninja-build
  g++
  ccache
  pkg-config
  zlib1g-dev
  libjpeg-dev
  libstb-dev
  libogg-dev
  libvorbis-dev
  libtinyxml-dev
  libsdl2-dev
  libepoxy-dev
  glslang-dev
  glslang-tools
  spirv-tools
  spirv-cross
  libspirv-cross-c-shared-dev
  bison
  flex
  libgl1-mesa-dri
)
# What building the tests and benchmarks needs besides: GoogleTest, Google
# Benchmark and the benchmarks' peers (Lua, Dear ImGui, Box2D).
TEST_BUILD_PACKAGES=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  liblua5.4-dev
  libimgui-dev
  libbox2d-dev
)
# What the tests and the benchmark scripts need to run (./build.sh test); the
# data scripts under tools/gamedata/ and game/samples/ use ImageMagick, sox and
# DejaVu Sans (fonts-dejavu-core) from here too.
TEST_PACKAGES=(
  python3
  python3-numpy
  python3-pil
  python3-scipy
  python3-shapely
  python3-collada
  python3-mapbox-earcut
  xvfb
  xauth
  x11-utils
  xdotool
  xclip
  mesa-utils
  imagemagick
  fonts-dejavu-core
  xfonts-base
  libjpeg-turbo-progs
  sox
  vorbis-tools
  libxml2-utils
  assimp-testmodels
  assimp-utils
  lua5.4
  luajit
  love
  time
  tcpdump
  iperf3
  acl
  attr
  strace
)

# How long apt-get waits for the package manager's lock that another program
# (an update running in the background, another build) holds, in seconds.
PACKAGE_LOCK_WAIT=600

# apt-get, waiting for the package manager's lock rather than failing at once.
# A first try fails at once when the lock is held (changing nothing), so that
# the wait can be announced before it begins.
apt_get() {
  local sudo="" errors status=0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  errors=$(mktemp)
  $sudo env LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
  if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$errors"; then
    echo "build.sh: another program holds the package manager's lock; waiting for it (at most ${PACKAGE_LOCK_WAIT} s)" >&2
    status=0
    $sudo apt-get -o DPkg::Lock::Timeout="$PACKAGE_LOCK_WAIT" "$@" || status=$?
  else
    cat "$errors" >&2
  fi
  rm -f "$errors"
  return "$status"
}

# Installs the packages given that are missing.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "build.sh: installing ${missing[*]}"
    apt_get update -qq
    DEBIAN_FRONTEND=noninteractive apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

# Whether the build folder is configured with the tests and benchmarks.
tree_has_tests() {
  grep -q '^BUILD_TESTING:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null
}

# configure_and_build all|game: "all" configures the tests and benchmarks too
# and builds everything; "game" configures a new build folder without them and
# builds only the game and its tools (in a folder that has the tests already,
# only the game).
configure_and_build() {
  local what=$1
  local extra=()
  [ -n "${ENGINE_SYSTEM_ALLOC:-}" ] && extra+=("-DENGINE_SYSTEM_ALLOC=${ENGINE_SYSTEM_ALLOC}")
  [ -n "${SANITIZE:-}" ] && extra+=("-DSANITIZE=${SANITIZE}")
  if [ "$what" = all ]; then
    tree_has_tests || extra+=("-DBUILD_TESTING=ON")
  elif [ ! -f "$BUILD_DIR/build.ninja" ]; then
    extra+=("-DBUILD_TESTING=OFF")
  fi
  if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ${#extra[@]} -gt 0 ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "${extra[@]}"
  fi
  # CMAKE_BUILD_PARALLEL_LEVEL, when set, gives the number of jobs, as it
  # does for CMake's own build.
  local jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  if [ "$what" = game ] && tree_has_tests; then
    cmake --build "$BUILD_DIR" -j "$jobs" --target marrowbright
  else
    cmake --build "$BUILD_DIR" -j "$jobs"
  fi
}

cmd=${1:-build}
shift || true
case "$cmd" in
  run)
    install_packages "${BUILD_PACKAGES[@]}"
    configure_and_build game
    # The game runs in game/, where its scripts and data live.
    game_bin="$(cd "$BUILD_DIR" && pwd)/bin/marrowbright"
    cd game
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
      # No display: the tile-world demo runs offscreen for a few seconds and
      # leaves its last frame and the world's snapshot behind.
      echo "No display: running the tile-world demo headless (demo=1 demoTimeout=180)."
      SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe} \
        "$game_bin" demo=1 demoTimeout=180 "$@"
      status=$?
      shot=$(ls -t data-win32/pc_demo_*.tga 2>/dev/null | head -n 1)
      echo "Screenshot: $(pwd)/${shot:-(none)}"
      echo "Snapshot:   $(pwd)/demo_snapshot.bin"
      exit $status
    fi
    exec "$game_bin" "$@"
    ;;
  test)
    install_packages "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build all
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe} LP_NUM_THREADS=${LP_NUM_THREADS:-2}
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
    ;;
  build)
    install_packages "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}"
    configure_and_build all
    ;;
  *)
    echo "usage: ./build.sh run|test|build" >&2
    exit 2
    ;;
esac
