#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when something is missing.
set -euo pipefail

DPX_PACKAGES=(cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev
  libgtest-dev:i386 libgmock-dev:i386 libgtest-dev:amd64 libbenchmark-dev:i386 libsdl2-dev:i386 zlib1g-dev:i386
  nlohmann-json3-dev libpng-dev:i386)

dpx_missing_packages() {
  # One query for all of them: a package asked for without an architecture may be listed with one.
  local installed missing=()
  installed=$(dpkg-query -W -f='${binary:Package} ${Status}\n' "${DPX_PACKAGES[@]}" 2>/dev/null |
    sed -n 's/ install ok installed$//p')
  for p in "${DPX_PACKAGES[@]}"; do
    if ! grep -qxF -e "$p" <<<"$installed" &&
      ! { [[ $p != *:* ]] && cut -d: -f1 <<<"$installed" | grep -qxF -e "$p"; }; then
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
  # Configured again only when the options or the presets changed: the build itself runs cmake
  # again when a CMakeLists.txt changes, and a configure step costs about a second.
  local dir=build/$preset want
  want="$* $(cksum < CMakePresets.json)"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.dpx-configured" 2>/dev/null)" != "$want" ]; then
    cmake --preset "$preset" "$@" >/dev/null
    printf '%s\n' "$want" > "$dir/.dpx-configured"
  fi
  cmake --build --preset "$preset" -j "$(nproc)"
}
