#!/bin/sh
# Fails when a technical layer includes a feature folder or the composition root (main.hpp).
# What each technical folder may include (anything not named here is a feature folder):
#   app/       app/, the platform's interfaces (the shell the app hands events to)
#   platform/  app/, platform/
#   audio/, stt/, net/  the technical layers
# A file's own neighbours (an include without a folder) are always allowed, main.hpp never.
# Usage: schichten-pruefen.sh <src folder>
set -eu
cd "${1:?src folder}"
fehler=0
pruefe() {
    ordner=$1
    erlaubt=$2
    [ -d "$ordner" ] || return 0
    treffer=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$ordner" |
        grep -vE "#[[:space:]]*include[[:space:]]*\"(($erlaubt)|[^/\"]+\")" |
        cat; grep -rnE '#[[:space:]]*include[[:space:]]*"main\.hpp"' "$ordner" || true)
    if [ -n "$treffer" ]; then
        printf '%s bindet ein, was ihm nicht zusteht:\n%s\n' "$ordner/" "$treffer" >&2
        fehler=1
    fi
}
technisch='(app|platform|audio|stt|net)/'
pruefe app 'app/|platform/[^/"]+"'
pruefe platform '(app|platform)/'
pruefe audio "$technisch"
pruefe stt "$technisch"
pruefe net "$technisch"
exit $fehler
