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
  librecast-dev  # the peer of the navigation routing benchmark (bench/ only)
  libimgui-dev   # the peer of the dialog benchmark (bench/ only)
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
# Another apt-get or dpkg may hold the package lock: wait for it, boundedly.
lock_wait=${DPKG_LOCK_WAIT:-600}
apt=(apt-get -o "DPkg::Lock::Timeout=$lock_wait")
install() {  # install [sudo]
  echo "(waiting up to $lock_wait s for the package lock if another apt-get or dpkg holds it)"
  local status=0
  "$@" "${apt[@]}" update -qq && "$@" "${apt[@]}" install -y -qq "${missing[@]}" || status=$?
  if [ $status -ne 0 ]; then
    echo "apt-get failed with $status; if another package manager held the lock past $lock_wait s, run this again once it is done (DPKG_LOCK_WAIT sets the wait)"
    exit $status
  fi
}
if [ "$(id -u)" -eq 0 ]; then
  install
elif command -v sudo >/dev/null 2>&1; then
  sudo -n true 2>/dev/null || { echo "run: sudo apt-get install -y ${missing[*]}"; exit 1; }
  install sudo
else
  echo "Missing packages. Run as root: apt-get install -y ${missing[*]}"
  exit 1
fi
