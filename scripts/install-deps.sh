#!/bin/sh
# Installs the Debian 12 packages that Tallomir needs.
#   install-deps.sh build   what building and running the program needs
#   install-deps.sh test    that, plus what the tests need
#   install-deps.sh package that, plus what building the Debian package needs
set -eu
what=${1:-build}

packages="g++ make cmake pkg-config qt6-base-dev qt6-multimedia-dev libsystemd-dev libqt6svg6 \
  qt6-qpa-plugins qt6-translations-l10n fonts-liberation"
# A machine without a display gets a virtual one.
packages="$packages xvfb xauth"
if [ "$what" = package ]; then
    packages="$packages dpkg-dev file"
fi
if [ "$what" = test ]; then
    packages="$packages x11-utils xdotool imagemagick openbox trayer dbus \
      python3-dbusmock pulseaudio pulseaudio-utils libbenchmark-dev at-spi2-core \
      python3-pyatspi clang-format"
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install-deps: run as root or install sudo" >&2
    exit 1
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing
fi
