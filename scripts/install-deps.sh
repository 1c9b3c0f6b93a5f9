#!/usr/bin/env bash
# Installs every package in scripts/packages.txt that is not installed yet.
# Only this step needs root: without it, it asks through sudo (or su where
# sudo is not installed, as on a Debian set up with a root password).
set -euo pipefail
cd "$(dirname "$0")"
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  wanted+=("$pkg")
done <packages.txt
# One query for all of them: a query per package costs a second on the start.
declare -A installed=()
while read -r pkg status; do
  [[ "$status" == "install ok installed" ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${install[@]}"
elif command -v sudo >/dev/null; then
  echo "Installing packages needs root: asking through sudo."
  sudo apt-get update -q
  sudo env DEBIAN_FRONTEND=noninteractive "${install[@]}"
else
  echo "Installing packages needs root, and sudo is not installed: su asks for root's password."
  su root -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive ${install[*]}"
fi
