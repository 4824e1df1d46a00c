#!/usr/bin/env bash
# Writes the resource list for the embedded pages, the bridge script and the tray pictures.
# The file is only rewritten when the list changes, so unchanged builds stay no-ops.
set -euo pipefail
dist=$1 out=$2
[ -f "$dist/index.html" ] || { echo "Seiten fehlen in $dist - zuerst 'npm run build:views'" >&2; exit 1; }
tmp=$(mktemp)
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gresources>'
  echo '  <gresource prefix="/wortfang/views">'
  (cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while read -r f; do
    echo "    <file compressed=\"true\">$f</file>"
  done
  echo '  </gresource>'
  echo '  <gresource prefix="/wortfang/internal">'
  echo '    <file compressed="true">bridge.js</file>'
  echo '  </gresource>'
  echo '  <gresource prefix="/wortfang/tray">'
  echo '    <file>idle.png</file>'
  echo '    <file>recording.png</file>'
  echo '  </gresource>'
  echo '</gresources>'
} > "$tmp"
if [ -f "$out" ] && cmp -s "$tmp" "$out"; then rm -f "$tmp"; else mv "$tmp" "$out"; fi
