#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root, or through sudo).
#   install-deps.sh run|test
set -euo pipefail
build=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-mysql libgl-dev libsodium-dev libqpdf-dev
       mariadb-server-core mariadb-client fonts-liberation)
case "${1:-run}" in
  run) want=("${build[@]}") ;;
  test) want=("${build[@]}" unrtf poppler-utils qpdf) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" = 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "These Debian packages are missing and this user cannot install them: ${missing[*]}." >&2
  echo "Install them as root (apt-get install ${missing[*]}) and run this command again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
