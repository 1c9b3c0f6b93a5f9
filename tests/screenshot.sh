#!/usr/bin/env bash
# Screenshots of one window (or all of them) taken from a private Xvfb: look at
# them after changing that window. PNGs land in OUTPUT_FOLDER (build/screenshots).
# usage: tests/screenshot.sh WINDOW [BUILD_FOLDER] [OUTPUT_FOLDER]
#   search-window       Browser and Memory mode at 1x, 2x, right to left and composited (shadow)
#   tray-menu           tray item and status menu on a dark and a light panel, 1x and 2x
#   editor              custom bookmarks editor at 1x and 2x
#   prefs-window        preferences at 1x and 2x, also right to left, with an access alert
#   about-windows       FAQ and About at 1x and 2x; About 4 s after it was shown
#   particles-controls  particle stream and small controls at 1x and 2x
#   all                 every one of the above
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
windows="search-window tray-menu editor prefs-window about-windows particles-controls"
window="${1:-}"
if [ -z "$window" ] || { [ "$window" != all ] && ! [[ " $windows " == *" $window "* ]]; }; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
build="${2:-$top/build}"
out="${3:-$build/screenshots}"
mkdir -p "$out"
xvfb="$top/tests/screenshot-xvfb.sh"

shoot() {
  case "$1" in
  search-window)
    "$xvfb" 2560x1600 "$build/tests/jump_window_screenshot" "$out"
    mkdir -p "$out/2x" "$out/rtl" "$out/composited"
    QT_SCALE_FACTOR=2 "$xvfb" 2560x1600 "$build/tests/jump_window_screenshot" "$out/2x"
    "$xvfb" 2560x1600 "$build/tests/jump_window_screenshot" "$out/rtl" rtl
    COMPOSITED=1 "$xvfb" 2560x1600 "$build/tests/jump_window_screenshot" "$out/composited"
    ;;
  tray-menu)
    for panel in dark:0x303030 light:0xeeeeee; do
      for scale in 1 2; do
        QT_SCALE_FACTOR=$scale "$xvfb" 1600x1000 bash -c '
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
    ;;
  editor)
    "$xvfb" 2560x1600 "$build/tests/editor_screenshot" "$out"
    QT_SCALE_FACTOR=2 "$xvfb" 2560x1600 "$build/tests/editor_screenshot" "$out"
    ;;
  prefs-window)
    for scale in 1 2; do
      QT_SCALE_FACTOR=$scale "$xvfb" 2400x1600 "$build/tests/prefs_window_screenshot" "$out" \
        "prefs-${scale}x"
    done
    ;;
  about-windows)
    for scale in 1 2; do
      QT_SCALE_FACTOR=$scale "$xvfb" 2000x1400 "$build/tests/about_windows_screenshot" "$out" \
        "${scale}x"
    done
    ;;
  particles-controls)
    for scale in 1 2; do
      QT_SCALE_FACTOR=$scale "$xvfb" 1600x1000 "$build/tests/particles_controls_screenshot" \
        "$out" "${scale}x"
    done
    ;;
  esac
}

if [ "$window" = all ]; then
  for w in $windows; do shoot "$w"; done
else
  shoot "$window"
fi
