#!/usr/bin/env bash
# Installs the Debian packages Snapvane needs to build, run and test.
# Idempotent: only missing packages are fetched, so a second run takes seconds.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libtiff-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libpulse-dev libsane-dev sane-utils
  libx11-dev libxext-dev libxfixes-dev libxtst-dev
  # services the tests start
  xvfb xdotool x11-utils trayer pulseaudio cups printer-driver-cups-pdf
  desktop-file-utils
  # peer tools the tests and benchmarks compare against
  imagemagick libvips-tools libtiff-tools netpbm ffmpeg sox qpdf poppler-utils img2pdf
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -o DPkg::Lock::Timeout=600 -qq
$SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
