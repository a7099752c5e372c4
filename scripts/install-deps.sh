#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are present.
set -euo pipefail
packages=(
  g++
  clang
  libclang-rt-14-dev
  cmake
  ninja-build
  python3
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libsdl2-dev
  libpng-dev
  libbullet-dev
  liblua5.4-dev  # the peer interpreter of the script benchmark (bench/ only)
  xvfb
  libavformat-dev  # movies: container, codecs, picture and sound conversion
  libavcodec-dev
  libswscale-dev
  libswresample-dev
  libavutil-dev
  ffmpeg  # the command line, in the movie tests only: containers the test writer cannot make
  libegl-dev
  libgl-dev
  libegl-mesa0
  libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo -n true 2>/dev/null || { echo "run: sudo apt-get install -y ${missing[*]}"; exit 1; }
  sudo apt-get update -qq && sudo apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Run as root: apt-get install -y ${missing[*]}"
  exit 1
fi
