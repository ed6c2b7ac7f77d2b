#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ googletest libgtest-dev
      qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-translations-l10n
      fonts-ipafont-gothic nlohmann-json3-dev srecord binutils xvfb xauth openbox libxcb1-dev
      help2man)
bash "$(dirname "$0")/install-packages.sh" "${pkgs[@]}"
