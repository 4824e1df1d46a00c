#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages and the views' npm packages.
# Quick when everything is there already, so every make target can call it.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libx11-dev libxcb1-dev
  libxcb-xtest0-dev
  nlohmann-json3-dev libglib2.0-dev-bin libpulse-dev libsqlite3-dev
  # remote services over http(s), checked against the system's certificates
  libcurl4-openssl-dev ca-certificates
  # running: the menus and pages show emoji in colour; the web views reach the sound server
  # (microphone for the level meter, Web Audio for the dictation's tones)
  fonts-noto-color-emoji gstreamer1.0-pulseaudio
  # tests and benchmarks (trayer: a tray host the tray icon embeds into; curl: what the model
  # download's throughput is measured against)
  libgtest-dev libbenchmark-dev libxtst-dev xvfb xauth openbox x11-utils xdotool pulseaudio pulseaudio-utils espeak-ng sox
  trayer curl
  # a real editor of someone else's as the target of end-to-end dictations
  mousepad
  # a test session's private network gets its loopback up for local servers
  iproute2
  # the settings window's test reads the pages' accessible tree, as a screen reader does
  at-spi2-core python3-pyatspi
  # the Debian package: its dependencies (dpkg-shlibdeps, file), its checks
  dpkg-dev file lintian desktop-file-utils appstream
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installiere Debian-Pakete: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The views' toolchain needs Node.js 20.19 or newer.
if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 oder neuer wird gebraucht (gefunden: $(node --version 2>/dev/null || echo keins))" >&2
  exit 1
fi
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
fi
