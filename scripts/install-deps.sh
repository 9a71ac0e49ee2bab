#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
# Idempotent: only missing packages are installed, and apt-get update runs only then.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt: libraries and tools (qt6-declarative-dev-tools holds qmlcachegen and qmltyperegistrar)
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  # QML modules the program and the QML tests import (QtTest needs QtQuick.Window;
  # QtQml pulls in QtQml.Models and QtQml.WorkerScript)
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qttest
  # serial port list (Qt SerialPort); Qt PrintSupport comes with qt6-base-dev
  qt6-serialport-dev
  # fontconfig stand-ins for "Segoe UI" and "Courier New"; time zones for the date tests
  fonts-dejavu-core fonts-liberation2 tzdata
  # print tests read the PDFs back (pdfinfo, pdftoppm); imagemagick made the placeholder images
  poppler-utils imagemagick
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

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
