#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when something is missing.
set -euo pipefail

DPX_PACKAGES=(cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev
  libgtest-dev:i386 libgmock-dev:i386 libgtest-dev:amd64 libbenchmark-dev:i386 libsdl2-dev:i386 zlib1g-dev:i386
  nlohmann-json3-dev libpng-dev:i386)

dpx_missing_packages() {
  local missing=()
  for p in "${DPX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

dpx_setup() {
  local missing
  missing=$(dpx_missing_packages)
  if [ -z "$missing" ]; then return 0; fi
  echo "setup: installing $missing"
  local sudo=""
  if [ "$(id -u)" != "0" ]; then sudo="sudo"; fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# Configures and builds one preset; the first argument is the preset name, the others are
# options of the configure step (for example -DDPX_WERROR=ON).
dpx_build() {
  local preset=$1; shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}
