#!/usr/bin/env bash
# Installs what is missing, builds the program alone (not its tests or
# benchmarks) and starts it in the tray, then says how to use it.
#
# Only installing packages needs root: as another user this asks for it
# through sudo. The program runs as the person who ran this; run as root
# through sudo, it runs as $SUDO_USER in that user's environment, and is
# built as that user too, so build/ stays theirs. Arguments go to the program
# (--browser, --memory). QM_BUILD_DIR names another build folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QM_BUILD_DIR:-$top/build}"
program="$build/quillmote"

user="$(id -un)"
[[ $EUID -eq 0 && -n "${SUDO_USER:-}" ]] && user="$SUDO_USER"
IFS=: read -r _ _ uid gid _ home shell < <(getent passwd "$user") || {
  echo "No account named $user." >&2
  exit 1
}
switch=0
[[ $EUID -eq 0 && "$uid" != 0 ]] && switch=1
((switch)) || home="${HOME:-$home}"

# The environment of $user when switching to them: sudo has reset ours, so
# what the user's session has is found again where it can be.
user_env=(HOME="$home" USER="$user" LOGNAME="$user" SHELL="${shell:-/bin/sh}"
  PATH="/usr/local/bin:/usr/bin:/bin")
if ((switch)); then
  root_home="$(getent passwd root | cut -d: -f6)"
  for name in LANG LANGUAGE LC_ALL LC_CTYPE LC_MESSAGES TERM DISPLAY WAYLAND_DISPLAY \
    XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORM \
    QT_SCALE_FACTOR QUILLMOTE_CLOUD_DIR QM_JOBS CCACHE_DISABLE; do
    [[ -n "${!name:-}" ]] && user_env+=("$name=${!name}")
  done
  # Kept by `sudo -E`, these are the user's; root's own would put the
  # user's files in root's home.
  for name in XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XAUTHORITY; do
    value="${!name:-}"
    [[ "$value" == /* && "$value" != "$root_home" && "$value" != "$root_home"/* ]] &&
      user_env+=("$name=$value")
  done
  runtime="/run/user/$uid"
  if [[ -d "$runtime" && "$(stat -c %u "$runtime")" == "$uid" ]]; then
    user_env+=(XDG_RUNTIME_DIR="$runtime")
    [[ -S "$runtime/bus" ]] && user_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
    if [[ -z "${WAYLAND_DISPLAY:-}" && -S "$runtime/wayland-0" ]]; then
      user_env+=(WAYLAND_DISPLAY=wayland-0)
    fi
  fi
fi

# Runs a command as $user (exec: the caller's process becomes it).
exec_as_user() {
  if ((switch)); then
    exec setpriv --reuid="$uid" --regid="$gid" --init-groups env -i "${user_env[@]}" "$@"
  fi
  exec "$@"
}
as_user() { (exec_as_user "$@"); }

"$top/scripts/install-deps.sh"

builder=(as_user)
if ((switch)); then
  # An earlier run as root may have left build/ to root: it goes back to the
  # owner of the checkout, who builds in it from now on.
  if [[ -e "$build" && "$(stat -c %u "$top")" == "$uid" ]] &&
    [[ -n "$(find "$build" ! -user "$uid" -print -quit)" ]]; then
    echo "Giving $build back to $user (files in it were left by a run as root)."
    chown -R "$uid:$gid" "$build"
  fi
  target="$build"
  [[ -e "$target" ]] || target="$(dirname "$build")"
  if ! as_user test -w "$target"; then
    echo "$user cannot write to $target: building as root."
    builder=()
  fi
fi
# (cmake --install, run as root, leaves its list of installed files: harmless.)
if [[ $EUID -ne 0 && -e "$build" ]] &&
  [[ -n "$(find "$build" ! -user "$uid" ! -name install_manifest.txt -print -quit)" ]]; then
  echo "$build holds files that a run as root left, which $user cannot replace: give it" \
    "back with \`sudo chown -R $user: $build\` (or run \`sudo bash scripts/start.sh\` once)." >&2
  exit 1
fi
# A build folder made before is built as it is (CMake configures it again
# when it must); a new one is configured as scripts/build.sh does.
if [[ -f "$build/CMakeCache.txt" ]]; then
  "${builder[@]}" cmake --build "$build" -j"${QM_JOBS:-$(nproc)}" --target quillmote
else
  "${builder[@]}" env QM_BUILD_DIR="$build" "$top/scripts/build.sh" quillmote
fi

# The user's folders, as the program works them out.
{ read -r config; read -r data; read -r state; } < <(as_user bash -c '
  dir() { [[ "$1" == /* ]] && echo "$1" || echo "$HOME/$2"; }
  dir "${XDG_CONFIG_HOME:-}" .config; dir "${XDG_DATA_HOME:-}" .local/share
  dir "${XDG_STATE_HOME:-}" .local/state')
log="$state/Quillmote/quillmote.log"

if ((switch)); then
  echo "Starting Quillmote as $user (not as root), with $user's home $home."
elif [[ $EUID -eq 0 ]]; then
  echo "Starting Quillmote as root: its settings and bookmarks are root's. To run it as" \
    "yourself, run this command as yourself, or through sudo."
fi
# Its own session, so that closing this terminal leaves it running; its
# output goes to the log.
exec_as_user bash -c '
  mkdir -p -m 700 "$(dirname "$1")" 2>/dev/null
  if : 2>/dev/null >"$1"; then chmod 600 "$1"; exec >>"$1" 2>&1; else exec >/dev/null 2>&1; fi
  exec setsid "${@:2}" </dev/null' _ "$log" "$program" "$@" &
pid=$!

# The program serves its single-instance socket once its start-up, tray icon
# included, is done: a socket of its own in the listening state says so.
serving() {
  local inodes
  inodes="$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')"
  [[ -n "$inodes" ]] &&
    awk -v inodes="$inodes" 'BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
      NR > 1 && $4 == "00010000" && ($7 in want) { found = 1; exit } END { exit !found }' /proc/net/unix
}
for ((i = 0; i < 1200; i++)); do
  serving "$pid" && break
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    if ((status == 0)); then
      echo "Quillmote was already running for $user: it has shown its search window."
      exit 0
    fi
    echo "Quillmote stopped at its start (status $status). Its output, from $log:" >&2
    cat "$log" >&2 2>/dev/null || true
    exit "$status"
  fi
  sleep 0.05
done

# A setting, as the settings file (else the defaults) has it.
setting() {
  local file value
  for file in "$config/com.pebblewright.Quillmote.plist" "$top/resources/Defaults.plist"; do
    value="$(awk -v key="<key>$1</key>" '
      !found { i = index($0, key); if (!i) next; found = 1; $0 = substr($0, i + length(key)) }
      /<string\/>/ { print ""; exit }
      match($0, /<string>[^<]*<\/string>/) { print substr($0, RSTART + 8, RLENGTH - 17); exit }
      /<[a-z]/ { exit }
      END { exit !found }' "$file" 2>/dev/null)" && break
  done
  printf '%s' "$value" | sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'
}
shortcut() { local value; value="$(setting "$1")"; echo "${value:-(no shortcut set)}"; }
tilde() { [[ "$1" == "$home"/* ]] && echo "~${1#"$home"}" || echo "$1"; }
browser="$program --browser"
# An installed copy hands its arguments to the running one just as well.
command -v quillmote >/dev/null && browser="quillmote --browser"
custom="$(setting customFilePath)"
[[ -n "$custom" ]] || custom="$data/com.pebblewright.Quillmote/text.txt"

cat <<EOF

Quillmote is running (process $pid, as $user): its icon is in the system tray,
where a click opens its menu. $(shortcut kShowShortcut) opens the search over your bookmarks,
$(shortcut kShowShortcutMemory) the one over the links you copied. On Wayland, where no
global shortcut can be bound, run \`$browser\` (or bind a
desktop shortcut to it). Quit it from the tray menu (Quit Quillmote); closing this terminal
leaves it running. Settings: $(tilde "$config/com.pebblewright.Quillmote.plist");
custom bookmarks: $(tilde "$custom"); its output: $(tilde "$log").
EOF
