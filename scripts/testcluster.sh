#!/usr/bin/env bash
# The throwaway three-node cluster of a test run: a fresh folder, free loopback ports, and an
# administrative account for the tests, described in DIR/server.env as testserver.sh does, with
# `hosts` listing every node.
#   testcluster.sh start DIR | stop DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:?start or stop} dir=${2:?folder missing}

case "$cmd" in
  start)
    "$here/cluster.sh" stop "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    "$here/cluster.sh" start "$dir"
    base=$(sed -n 's/^base=//p' "$dir/cluster.env")
    hosts=$(sed -n 's/^hosts=//p' "$dir/cluster.env")
    pw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    # Accounts replicate: created once, valid on every node.
    "$here/cluster.sh" sql 1 "$dir" <<SQL
CREATE USER 'vmtest'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'vmtest'@'127.0.0.1' WITH GRANT OPTION;
SQL
    umask 077
    printf 'host=127.0.0.1\nport=%s\nuser=vmtest\npassword=%s\nhosts=%s\n' "$base" "$pw" "$hosts" >"$dir/server.env"
    ;;
  stop)
    "$here/cluster.sh" stop "$dir"
    ;;
esac
