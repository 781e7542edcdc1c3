#!/usr/bin/env bash
# Installs what building, running and testing need, skipping what is present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libsdl2-dev libstb-dev libpng-dev libjpeg-dev libgtest-dev libgmock-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  # Once arm64 packages sit beside the host's (multiarch), a bare name can
  # be ambiguous to dpkg; the host architecture's name is not.
  dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$(dpkg --print-architecture)" >/dev/null 2>&1 \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

# The interface fonts come from the npm registry; npm from Debian when absent.
if ! command -v npm >/dev/null 2>&1; then
  echo "[setup] installing: nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq nodejs npm
fi
bash scripts/fonts.sh build/home || echo "[setup] fonts not installed; text will be drawn as plain bars" >&2
