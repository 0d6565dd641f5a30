#!/usr/bin/env bash
# Installs every Debian package the project needs; quick when all are present.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake g++ ninja-build pkg-config make
  libgtest-dev libgmock-dev
  # engine and libraries
  libogre-1.12-dev libois-dev libenet-dev zlib1g-dev libtinyxml-dev cimg-dev
  libboost-dev libboost-python-dev python3.11-dev
  libbullet-dev libopenal-dev libsndfile1-dev libfreetype-dev libpng-dev
  # media and fonts
  fonts-dejavu-core fonts-dejavu-extra
  # window tests
  xvfb xauth libgl1-mesa-dri xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
