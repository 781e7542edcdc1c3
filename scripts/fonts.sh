#!/usr/bin/env bash
# Puts the three interface fonts (SIL Open Font License) into a base
# directory's assets/fonts/, taking them from pinned npm packages kept in a
# cache folder. Does nothing when the fonts are already there.
#   bash scripts/fonts.sh [BASE_DIR]     (default: build/home)
set -euo pipefail
cd "$(dirname "$0")/.."

base="${1:-build/home}"
dest="$base/assets/fonts"
cache="build/npm"

chakra_pkg="@expo-google-fonts/chakra-petch@0.4.1"
mono_pkg="@expo-google-fonts/share-tech-mono@0.4.1"

# installed name <- path inside the cache's node_modules
fonts=(
  "ChakraPetch-Medium.ttf:@expo-google-fonts/chakra-petch/500Medium/ChakraPetch_500Medium.ttf"
  "ChakraPetch-SemiBold.ttf:@expo-google-fonts/chakra-petch/600SemiBold/ChakraPetch_600SemiBold.ttf"
  "ShareTechMono-Regular.ttf:@expo-google-fonts/share-tech-mono/400Regular/ShareTechMono_400Regular.ttf"
)

all_present() {
  for entry in "${fonts[@]}"; do
    [ -s "$dest/${entry%%:*}" ] || return 1
  done
}

if all_present; then
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "[fonts] npm is missing; cannot fetch the fonts" >&2
  exit 1
fi

mkdir -p "$cache" "$dest"
need_install=0
for entry in "${fonts[@]}"; do
  [ -s "$cache/node_modules/${entry#*:}" ] || need_install=1
done
if [ "$need_install" -eq 1 ]; then
  echo "[fonts] fetching $chakra_pkg $mono_pkg"
  [ -f "$cache/package.json" ] || echo '{"name":"fentrola-fonts","private":true}' >"$cache/package.json"
  npm install --prefix "$cache" --no-audit --no-fund --ignore-scripts --save-exact \
    "$chakra_pkg" "$mono_pkg" >/dev/null
fi

for entry in "${fonts[@]}"; do
  src="$cache/node_modules/${entry#*:}"
  if [ ! -s "$src" ]; then
    echo "[fonts] not found after install: $src" >&2
    exit 1
  fi
  cp -f "$src" "$dest/${entry%%:*}"
done
# The font licence travels with the font files.
cp -f "$cache/node_modules/@expo-google-fonts/chakra-petch/LICENSE_FONT" "$dest/ChakraPetch-OFL.txt"
cp -f "$cache/node_modules/@expo-google-fonts/share-tech-mono/LICENSE_FONT" "$dest/ShareTechMono-OFL.txt"
echo "[fonts] installed into $dest"
