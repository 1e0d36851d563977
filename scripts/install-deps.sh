#!/usr/bin/env bash
# Installs the Debian packages the runtime needs to build, run and test.
# Idempotent: asks dpkg first and runs apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev
  libfreetype-dev libfontconfig-dev fonts-wqy-zenhei
  libsdl2-dev libpng-dev
  xvfb xauth libxtst6
  # A window manager that the real-window tests start on their display.
  openbox
  libgtest-dev libgmock-dev libbenchmark-dev
  # Only the comparison benchmarks in bench/ use these.
  liblua5.4-dev libsqlite3-dev libcairo2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
