#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages that Tallomir needs (Debian 12 or 13: the names are the same).
#   install-deps.sh build   what building and running the program needs
#   install-deps.sh test    that, plus what the tests need
#   install-deps.sh package that, plus what building the Debian package needs
set -eu
what=${1:-build}

packages="g++ make cmake pkg-config qt6-base-dev qt6-multimedia-dev libsystemd-dev libxcb1-dev \
  libqt6svg6 \
  qt6-qpa-plugins qt6-translations-l10n fonts-liberation"
# A machine without a display gets a virtual one.
packages="$packages xvfb xauth"
if [ "$what" = package ]; then
    packages="$packages dpkg-dev file"
fi
if [ "$what" = test ]; then
    packages="$packages x11-utils xdotool imagemagick openbox trayer dbus \
      python3-dbusmock pulseaudio pulseaudio-utils libbenchmark-dev at-spi2-core \
      python3-pyatspi clang-format faketime"
    # A Wayland session (weston with XWayland) where Qt's Wayland plugin is installed too: the
    # program never needs that plugin, and runs on it only without an X display or by choice.
    packages="$packages weston xwayland qt6-wayland"
    # A real systemd booted in a container (Debian of this machine's release made with
    # debootstrap, run by systemd-nspawn).
    packages="$packages debootstrap systemd-container"
    # A file system that hangs: a FUSE mount of the test's own whose daemon is stopped.
    packages="$packages bindfs fuse3"
    # The captions' fit on DejaVu alone (tst_fontfit_dejavu: Debian 13 does not bring it); the
    # functions' length check.
    packages="$packages fonts-dejavu-core python3"
    # The suite on Debian 13 in a tree of its own, its loopback up (scripts/test-trixie.sh).
    packages="$packages iproute2"
    # A real GNOME Shell, headless, under gnome-session with gsd-power, GNOME's notification
    # service (gjs), the desktop portal and the AppIndicator extension.
    packages="$packages gnome-shell gnome-session gjs xdg-desktop-portal xdg-desktop-portal-gtk \
      gnome-shell-extension-appindicator"
    # The fuzz targets (clang's libFuzzer with its sanitizers).
    packages="$packages clang libclang-rt-dev"
    # The package as Debian would check it (lintian, reuse), its manual page and the completions.
    packages="$packages dpkg-dev file lintian reuse man-db bash-completion zsh"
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
