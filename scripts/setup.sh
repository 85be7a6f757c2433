#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need,
# only those that are missing. Sourced by ./run and ./test.
qb_packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  libsdl2-dev libmpg123-dev libmp3lame-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libpng-dev
  ffmpeg xvfb xauth xdotool x11-utils
)

qb_install_missing() {
  local missing=()
  local p
  for p in "${qb_packages[@]}"; do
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

# Configure and build one tree: qb_build DIR [cmake options...]
qb_build() {
  local dir=$1
  shift
  cmake -S "$QB_ROOT" -B "$QB_ROOT/$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$QB_ROOT/$dir" --parallel "$(nproc)"
}
