#!/usr/bin/env bash
# The throwaway server of a test run: a fresh data folder, a free loopback port, and an
# administrative account for the tests, described in DIR/server.env.
#   testserver.sh start DIR | stop DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:?start or stop} dir=${2:?folder missing}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$cmd" in
  start)
    "$here/dbserver.sh" stop "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    for _ in $(seq 1 20); do
      port=$((20000 + RANDOM % 20000))
      port_free "$port" || continue
      if "$here/dbserver.sh" start "$dir" "$port" 2>"$dir/start.err"; then
        pw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
        "$here/dbserver.sh" sql "$dir" <<SQL
CREATE USER 'vmtest'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'vmtest'@'127.0.0.1' WITH GRANT OPTION;
SQL
        umask 077
        printf 'host=127.0.0.1\nport=%s\nuser=vmtest\npassword=%s\n' "$port" "$pw" >"$dir/server.env"
        exit 0
      fi
      "$here/dbserver.sh" stop "$dir" 2>/dev/null || true
    done
    cat "$dir/start.err" >&2
    exit 1
    ;;
  stop)
    "$here/dbserver.sh" stop "$dir"
    ;;
esac
