#!/usr/bin/env bash
# Runs the Vellumark client on a bundled private database server.
#   ./run.sh        install what is missing, build, start the server (data in var/db), start the client
#   ./run.sh stop   stop the bundled server
#   ./run.sh vmark ARGS...   the command line `vmark` on the bundled server (started if needed), with
#                   the client's settings in var/work; it runs in the current folder
#   ./run.sh cluster         the same on a local three-node cluster (data in var/cluster, nodes on
#                   127.0.0.1:3310, 3311 and 3312), the client's settings in var/work-cluster
#   ./run.sh cluster stop    stop the local cluster
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
var="$root/var"
dbdir="$var/db"
scripts="$root/scripts"

if [ "${1:-}" = stop ]; then
  if "$scripts/dbserver.sh" status "$dbdir" 2>/dev/null; then
    "$scripts/dbserver.sh" stop "$dbdir"
    echo "The bundled database server has stopped."
  else
    echo "The bundled database server is not running."
  fi
  exit 0
fi

if [ "${1:-}" = cluster ]; then
  clusterdir="$var/cluster"
  if [ "${2:-}" = stop ]; then
    "$scripts/cluster.sh" stop "$clusterdir"
    echo "The local cluster has stopped."
    exit 0
  fi
  "$scripts/install-deps.sh" cluster
  "$scripts/build.sh"
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "There is no display to show the client on: run ./run.sh cluster from a desktop session, or set DISPLAY to a running X server." >&2
    exit 1
  fi
  echo "Starting the local cluster (data in $clusterdir)..."
  "$scripts/cluster.sh" start "$clusterdir" 3310
  "$scripts/cluster.sh" status "$clusterdir"
  pwfile="$clusterdir/vmark.password"
  VMPWHASH="$root/build/tools/vmpwhash" \
    "$scripts/prepare-database.sh" "$clusterdir" Vellumark vmark "$pwfile" "$var/shared"
  dbpw=$(cat "$pwfile")
  hosts=$(sed -n 's/^hosts=//p' "$clusterdir/cluster.env")
  work="$var/work-cluster"
  mkdir -p "$work"
  cfg="$work/defaults.cfg"
  if [ ! -f "$cfg" ]; then
    (umask 077; printf 'UN:#SQ:%s#DB:Vellumark#DU:vmark#DP:%s##\r\n' "$hosts" "$dbpw" >"$cfg")
  elif ! grep -q "#DP:$dbpw#" "$cfg"; then
    sed -i "s/#DP:[^#]*#/#DP:$dbpw#/" "$cfg"
  fi
  cd "$work"
  exec "$root/build/client/quillmere"
fi

vmark=false
if [ "${1:-}" = vmark ]; then
  vmark=true
  shift
  # Standard output is vmark's alone (scripts read it): what happens before goes to standard error.
  exec 3>&1 1>&2
fi

"$scripts/install-deps.sh" run
if $vmark; then
  "$scripts/build.sh" >/dev/null # make's progress; errors still show
else
  "$scripts/build.sh"
fi

if ! $vmark && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "There is no display to show the client on: run ./run.sh from a desktop session, or set DISPLAY to a running X server." >&2
  exit 1
fi

if ! "$scripts/dbserver.sh" status "$dbdir" 2>/dev/null; then
  if (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null; then
    echo "Another program already listens on 127.0.0.1:3306: stop it (a system MariaDB or MySQL service, say) and run ./run.sh again." >&2
    exit 1
  fi
  echo "Starting the bundled database server (data in $dbdir)..."
  "$scripts/dbserver.sh" start "$dbdir" 3306
fi

# The prepared database and its user when the database does not exist yet; an existing one is kept.
pwfile="$dbdir/vmark.password"
VMPWHASH="$root/build/tools/vmpwhash" \
  "$scripts/prepare-database.sh" "$dbdir" Vellumark vmark "$pwfile" "$var/shared"
dbpw=$(cat "$pwfile")

# The client's working folder, with connection settings that name the bundled server.
work="$var/work"
mkdir -p "$work"
cfg="$work/defaults.cfg"
if [ ! -f "$cfg" ]; then
  (umask 077; printf 'UN:#SQ:localhost#DB:Vellumark#DU:vmark#DP:%s##\r\n' "$dbpw" >"$cfg")
elif ! grep -q "#DP:$dbpw#" "$cfg"; then
  sed -i "s/#DP:[^#]*#/#DP:$dbpw#/" "$cfg"
fi

if $vmark; then
  # The command's own arguments follow its name; the settings go among them unless given.
  if [ $# -gt 0 ] && [[ "$1" != -* ]] && ! printf '%s\n' "$@" | grep -q -e '^--config$' -e '^--config='; then
    set -- "$1" --config "$cfg" "${@:2}"
  fi
  exec "$root/build/cli/vmark" "$@" 1>&3 3>&-
fi

cd "$work"
exec "$root/build/client/quillmere"
