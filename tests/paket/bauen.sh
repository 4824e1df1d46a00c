#!/usr/bin/env bash
# Builds the Debian package of this build tree into a folder of its own and says how long it took:
#   bauen.sh <build tree> <package folder>
set -euo pipefail
tree=$1 out=$2
rm -rf "$out"
start=$(date +%s)
cpack --config "$tree/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
rm -rf "$out/_CPack_Packages"
deb=$(ls "$out"/wortfang_*.deb)
echo "Paket $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB in $(( $(date +%s) - start )) s"
