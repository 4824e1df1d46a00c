#!/usr/bin/env bash
# Checks the package as Debian and the desktops read it: lintian without errors, the desktop
# entry and the AppStream data valid, the files where an installation needs them, and the
# dependencies of what the program links declared.
#   pruefen.sh <package folder>
set -euo pipefail
deb=$(ls "$1"/wortfang_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fehler=0
nein() { echo "FEHLER: $*" >&2; fehler=1; }

lintian --fail-on error --tag-display-limit 0 "$deb" || nein "lintian meldet Fehler"

dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop || nein "Desktop-Eintrag ungültig"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || nein "AppStream-Daten ungültig"

[ "$(readlink "$root/usr/bin/wortfang")" = ../lib/wortfang/wortfang ] || nein "/usr/bin/wortfang führt nicht zum Programm"
for datei in usr/lib/wortfang/wortfang usr/lib/wortfang/libwhisper.so usr/lib/wortfang/libggml.so \
             usr/share/wortfang/samples/klangprobe.wav usr/share/wortfang/models \
             usr/share/icons/hicolor/256x256/apps/wortfang.png usr/share/doc/wortfang/copyright; do
  [ -e "$root/$datei" ] || nein "$datei fehlt"
done
abhaengig=$(dpkg-deb -f "$deb" Depends)
for paket in libgtk-3-0 libwebkit2gtk-4.1-0 libpulse0 libcurl4 libsqlite3-0 libgomp1 gstreamer1.0-pulseaudio; do
  [[ ", $abhaengig," == *", $paket "* || ", $abhaengig," == *", $paket,"* ]] || nein "Depends ohne $paket: $abhaengig"
done
exit $fehler
