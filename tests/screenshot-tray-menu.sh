#!/usr/bin/env bash
# Screenshots of the tray item and the status menu with its iCloud Tabs
# submenus, on a dark and a light panel, at 1x and 2x scale, taken from a
# private Xvfb with a tray (trayer): look at them after changing the menu.
# usage: tests/screenshot-tray-menu.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
for panel in dark:0x303030 light:0xeeeeee; do
  for scale in 1 2; do
    QT_SCALE_FACTOR=$scale "$top/tests/screenshot-xvfb.sh" 1600x1000 bash -c '
      trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --transparent true --alpha 0 --tint "$1" >/dev/null 2>&1 &
      tray=$!
      status=0
      "$2" "$3" "$4" || status=$?
      kill "$tray" 2>/dev/null || true
      exit "$status"' tray "${panel#*:}" "$build/tests/tray_menu_screenshot" "$out" \
      "tray-${panel%%:*}-${scale}x"
  done
done
