#!/usr/bin/env bash
# Runs every benchmark inside a private X display and prints the figures.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
ninja -C "$build" bridge_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/bridge_bench"
# Needs no display: it starts its own sound server.
ninja -C "$build" audio_bench >/dev/null
"$build/bench/audio_bench"
# Generated models of the usual sizes; made once, then kept in the build tree.
ninja -C "$build" bench_models stt_bench >/dev/null
"$build/bench/stt_bench"
# Needs no display: history database and other data-folder files in a private folder.
ninja -C "$build" daten_bench >/dev/null
"$build/bench/daten_bench"
# Needs no display: remote recognition against a local server.
ninja -C "$build" fernerkennung_bench >/dev/null
"$build/bench/fernerkennung_bench"
# Needs no display: model downloads from a local server beside curl, and the checksum's cost.
ninja -C "$build" modell_bench >/dev/null
"$build/bench/modell_bench"
# Inserting text into another program needs a display and a window manager.
ninja -C "$build" einfuegen_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/einfuegen_bench"
# Showing the main window needs a display and a window manager.
ninja -C "$build" fenster_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/fenster_bench"
# The floating button's click needs a display and a window manager.
ninja -C "$build" schwebeknopf_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/schwebeknopf_bench"
# The recording indicator needs a display and a window manager.
ninja -C "$build" aufnahmeanzeige_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/aufnahmeanzeige_bench"
# A whole dictation needs a display, a window manager, a sound server and the generated models.
ninja -C "$build" bench_models diktat_bench >/dev/null
"$here/../tests/support/desktop-session.sh" "$build/bench/diktat_bench"
# The screenshot on a full-HD and a 4K screen.
ninja -C "$build" screenshot_bench >/dev/null
for screen in 1920x1080x24 3840x2160x24; do
  "$here/../tests/support/desktop-session.sh" --screen "$screen" "$build/bench/screenshot_bench"
done
