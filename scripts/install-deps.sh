#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root, or through sudo).
#   install-deps.sh run|cluster|test
set -euo pipefail
build=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-mysql libmariadb-dev libgl-dev libsodium-dev libqpdf-dev
       zlib1g-dev mariadb-server-core mariadb-client fonts-liberation)
# A local three-node cluster: the replication library, and the full copy a joining node needs (its
# scripts come with mariadb-server; the cluster's nodes are our own processes, not that package's service).
cluster=(galera-4 mariadb-server mariadb-backup socat)
case "${1:-run}" in
  run) want=("${build[@]}") ;;
  cluster) want=("${build[@]}" "${cluster[@]}") ;;
  test) want=("${build[@]}" "${cluster[@]}" unrtf poppler-utils qpdf) ;;
  *) echo "usage: $0 run|cluster|test" >&2; exit 2 ;;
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
# The package's own service is not ours: where installing it started one (on the port the bundled
# server uses), stop it and keep it from starting at boot.
if printf '%s\n' "${missing[@]}" | grep -qx mariadb-server && command -v systemctl >/dev/null &&
   systemctl is-enabled mariadb >/dev/null 2>&1; then
  echo "Stopping and disabling the mariadb service that the package installed (the cluster runs its own nodes)."
  "${sudo[@]}" systemctl disable --now mariadb || true
fi
