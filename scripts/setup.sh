#!/usr/bin/env bash
# Installs the Debian packages the build, the player and the tests need,
# only those that are missing. Sourced by ./run and ./test.

# Building and playing: the compiler, SDL2, the MP3 decoder, and what the
# data pack generator renders and encodes with.
qb_play_packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libmpg123-dev libmp3lame-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libpng-dev zlib1g-dev
)
# --capture: the encoder the video goes through.
qb_capture_packages=(ffmpeg)
# Testing: GoogleTest and Google Benchmark, clang with libFuzzer for the fuzz
# targets, ffmpeg for the capture tests, a bare X server, a key presser, a
# second window to take the focus (xmessage) and Xlib's headers (for the
# close request a window manager sends) for the window tests.
qb_test_packages=(
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  ffmpeg xvfb xauth xdotool x11-utils libx11-dev
)
# The browser build (./run --web and ./test) and the browser the tests drive
# (./test only). emscripten brings clang, binaryen and node with it; npm
# fetches the page's MP3 decoder once per build tree (a node that came with
# its own npm needs Debian's none).
qb_web_packages=(emscripten)
command -v npm >/dev/null 2>&1 || qb_web_packages+=(npm)
qb_browser_test_packages=(chromium)

# qb_install_missing PACKAGE...
qb_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "setup: installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "setup: these packages are missing and I am not root: ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Whether clang++ links a libFuzzer target: what the fuzz replay needs.
qb_can_fuzz() {
  local dir
  dir=$(mktemp -d) || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}

# Configure and build one tree: qb_build DIR [cmake options...]
qb_build() {
  local dir=$1
  shift
  cmake -S "$QB_ROOT" -B "$QB_ROOT/$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$QB_ROOT/$dir" --parallel "$(nproc)"
}

# Configure and build the browser build: qb_build_web DIR [cmake options...]
# Debian's emcc runs its JavaScript tools under node, which finds Debian's
# acorn only on NODE_PATH; the system's emscripten cache is complete, so
# EM_CACHE stays as the user has it.
qb_build_web() {
  local dir=$1
  shift
  NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs \
    emcmake cmake -S "$QB_ROOT" -B "$QB_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null &&
    NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs cmake --build "$QB_ROOT/$dir" --parallel "$(nproc)"
}
