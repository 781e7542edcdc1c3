#!/usr/bin/env bash
# Installs what building, running and testing need, skipping what is present.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/install-missing.sh
install_missing setup cmake g++ make pkg-config libsdl2-dev libstb-dev libpng-dev libjpeg-dev libgtest-dev \
  libgmock-dev libbenchmark-dev

# The interface fonts come from the npm registry; npm from Debian when absent.
if ! command -v npm >/dev/null 2>&1; then
  echo "[setup] installing: nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq nodejs npm
fi
bash scripts/fonts.sh build/home || echo "[setup] fonts not installed; text will be drawn as plain bars" >&2
