#!/usr/bin/env bash
# Runs a command inside a private X display with a window manager and private user folders:
#   desktop-session.sh [--no-wm] [--screen WxHxD] [--without-extension NAME]... command args...
# --screen gives the display another size than the tests' 1280x800x24 (benchmarks).
# --without-extension starts the display without that X extension (as some servers are).
# Everything started here is stopped when the command ends.
set -euo pipefail
use_wm=1
screen=1280x800x24
xvfb_options=()
while true; do
  case "${1:-}" in
    --no-wm) use_wm=0; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --without-extension) xvfb_options+=(-extension "$2"); shift 2 ;;
    *) break ;;
  esac
done

home=$(mktemp -d /tmp/wortfang-session.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The web processes of a program that just ended may still write their caches for a moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$home" 2>/dev/null && break; sleep 0.5; done
}
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset "${xvfb_options[@]}" >"$home/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
  read -r -t 0.1 -u "$fd" display || true
  [ -n "$display" ] && break
done
[ -n "$display" ] || { echo "Xvfb startete nicht" >&2; cat "$home/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
       XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
if [ "$use_wm" = 1 ]; then
  openbox --sm-disable >"$home/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
fi
export WORTFANG_SESSION_DIR="$home"
# The single-instance lock lives in the private XDG_RUNTIME_DIR above, which keeps tests apart
# from a WortFang the developer is running (and from each other); a private network namespace
# keeps their local servers apart as well.
isolate=()
if unshare -n true 2>/dev/null; then isolate=(unshare -n)
elif unshare -rn true 2>/dev/null; then isolate=(unshare -rn)
fi
# A new network namespace starts with its loopback down; local servers (the fake backend) need it.
if [ ${#isolate[@]} -gt 0 ]; then
  "${isolate[@]}" sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh "$@"
else
  "$@"
fi
