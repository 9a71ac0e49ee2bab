#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
# Idempotent: only missing packages are installed, and apt-get update runs only then.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # the linker of the many test executables (three times faster than the default)
  lld
  # the fuzz targets (make fuzz: clang with libFuzzer)
  clang
  # the layout tests: formatting (clang-format 14)
  clang-format
  # the Lua 5.4 library of the scripting engine (C API, through pkg-config)
  liblua5.4-dev
  # the least-squares minimiser of the scripts' curve fit (through pkg-config)
  libcminpack-dev
  # tests and benchmarks (lua5.4: the interpreter the Kcl evaluator's benchmark compares with
  # and the Lua binding's tests load string literals back with; its luac5.4 makes the
  # precompiled chunk that require must refuse)
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4
  # the JSON oracle and the fixture runners of the Kcl tests, the literal benchmark,
  # the device simulator (tests/sim)
  python3
  # the chart metrics' oracle recomputes fits with numpy; the curve fit's oracle
  # refits with scipy's least squares
  python3-numpy python3-scipy
  # the device simulator's serial lines (pty pairs), the XMODEM sender its receiver is
  # checked against (sx), and the digest the login tests compare with (openssl md5)
  socat lrzsz openssl
  # Qt: libraries and tools (qt6-declarative-dev-tools holds qmlcachegen and qmltyperegistrar)
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  # QML modules the program and the QML tests import (QtTest needs QtQuick.Window;
  # QtQml pulls in QtQml.Models and QtQml.WorkerScript)
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qttest
  # the main window: ApplicationWindow (templates) in the Universal style (controls), layouts
  qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-layouts
  # the chart interaction views draw their selection, cursors and metrics with Qt Quick Shapes
  qml6-module-qtquick-shapes
  # the window's menus in the desktop's native menu bar and the pages' native menus
  # (Qt Labs Platform); the pages' file dialogs (the Quick FileDialog crashes when
  # opened without the folder list model)
  qml6-module-qt-labs-platform qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  # the icon theme's scalable glyphs (Qt's SVG image and icon engine plugins)
  libqt6svg6
  # telemetry database files: Qt SQL's SQLite driver, the headers of the SQLite
  # library under it (bulk inserts use its C API); the sqlite3 CLI is the tests'
  # independent reader and fixture writer and the benchmarks' baseline
  libqt6sql6-sqlite libsqlite3-dev sqlite3
  # serial port list (Qt SerialPort); Qt PrintSupport comes with qt6-base-dev
  qt6-serialport-dev
  # the chart models draw through Qt Charts; the chart tests' scenes hold a ChartView
  qt6-charts-dev qml6-module-qtcharts
  # fontconfig stand-ins for "Segoe UI" and "Courier New" (the QML tests bind them with
  # their own fonts.conf and log fc-match); time zones for the date tests
  fontconfig fonts-dejavu-core fonts-liberation2 tzdata
  # locale data: the number-text tests run under a German LC_NUMERIC
  locales
  # wandermath.dll, the 32-bit Windows build of the stability library (brings
  # the i686 binutils with objdump, which checks its export table)
  gcc-mingw-w64-i686
  # print tests read the PDFs back (pdfinfo, pdftoppm); imagemagick made the placeholder images
  # and takes the start-up tests' screenshots (import)
  poppler-utils imagemagick
  # pack archives: libzip reads them; the pack tests build archives with zip (and
  # python3's zipfile), compare installs with unzip and check the Lua index with xmllint
  libzip-dev zip unzip libxml2-utils
  # the program without a display (make run, start-up tests): an X server, OpenGL
  # through Mesa, and Xlib for the tests' window-manager stand-in
  xvfb xauth libgl1-mesa-dri libx11-dev
  # the tests that drive the program as a user does: keyboard and mouse input
  # (xdotool), the clipboard read back (xclip), a window manager (openbox), and
  # for looking into a failed run by hand the window queries xwininfo, xprop
  # (x11-utils) and wmctrl
  xdotool xclip x11-utils wmctrl openbox
  # ... and read its window as a tree of controls: a private D-Bus session
  # (dbus-daemon, dbus-send; dbus-x11 for dbus-launch), the accessibility bus
  # (at-spi-bus-launcher) and its Python reader
  at-spi2-core dbus-x11 python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale (decimal comma) proves that number text ignores the
# process locale. Generated only when it is missing.
# (The list is read whole first: grep -q closing the pipe early would trip pipefail.)
available_locales=$(locale -a 2>/dev/null || true)
if ! grep -qix 'de_DE\.utf-\?8' <<<"$available_locales"; then
  echo "install-deps: generating locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
