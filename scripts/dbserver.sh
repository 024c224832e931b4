#!/usr/bin/env bash
# Starts and stops a private MariaDB server whose data lives in one folder.
#   dbserver.sh start DIR PORT   initialise DIR on first use, start the server on 127.0.0.1:PORT, wait until ready
#   dbserver.sh stop DIR         shut the server down cleanly
#   dbserver.sh status DIR       exit 0 when the server of DIR answers
#   dbserver.sh sql DIR [ARGS]   run the mariadb client as the local administrator (socket login)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
cnf="$root/db/server.cnf"

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|status|sql DIR [PORT|ARGS]" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# A Unix socket path must stay short; fall back to a name in /tmp for deep folders.
sock="$dir/mysqld.sock"
if [ ${#sock} -gt 100 ]; then
  sock="/tmp/vmdb-$(printf '%s' "$dir" | md5sum | cut -c1-12).sock"
fi
me=$(id -un)

pid_running() {
  [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null
}

admin() { mariadb-admin --no-defaults --socket="$sock" -u "$me" "$@"; }

case "$cmd" in
  start)
    port=${3:?port missing}
    if pid_running && admin ping >/dev/null 2>&1; then
      exit 0
    fi
    # This server's own configuration file: the shared settings and its data folder, where a set-up
    # program looks for the datadir= line. Written once; later edits (the installer's) stay.
    if [ ! -f "$dir/my.cnf" ]; then
      printf '# Settings of the server whose data is in %s.\n!include %s\n[mysqld]\ndatadir=%s\n' \
        "$dir" "$cnf" "$dir/data" >"$dir/my.cnf"
    fi
    cnf="$dir/my.cnf"
    if [ ! -d "$dir/data/mysql" ]; then
      rm -rf "$dir/data"
      mariadb-install-db --defaults-file="$cnf" --datadir="$dir/data" --user="$me" \
        --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
        { echo "Could not initialise the database folder $dir/data; see $dir/install.log" >&2; exit 1; }
    fi
    extra=()
    [ "$(id -u)" = 0 ] && extra+=(--user=root)
    # Temporary tables in a folder of this server's own, not the /tmp every other server shares.
    mkdir -p "$dir/tmp"
    mariadbd --defaults-file="$cnf" --datadir="$dir/data" --socket="$sock" --port="$port" \
      --tmpdir="$dir/tmp" --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" "${extra[@]}" >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
      if admin ping >/dev/null 2>&1; then exit 0; fi
      if ! kill -0 $! 2>/dev/null; then break; fi
      sleep 0.2
    done
    echo "The database server did not start; see $dir/error.log" >&2
    tail -n 5 "$dir/error.log" >&2 || true
    exit 1
    ;;
  stop)
    if pid_running; then
      pid=$(cat "$dir/mysqld.pid")
      admin shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    ;;
  status)
    pid_running && admin ping >/dev/null 2>&1
    ;;
  sql)
    shift 2
    exec mariadb --no-defaults --socket="$sock" -u "$me" "$@"
    ;;
  *)
    echo "unknown command $cmd" >&2; exit 2 ;;
esac
