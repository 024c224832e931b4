#!/usr/bin/env bash
# The mariadb client as the local administrator on the private server of DIR (dbserver.sh) or, when
# DIR holds a local cluster (cluster.sh), on its first node: what is written there replicates.
#   server-sql.sh DIR [ARGS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=${1:?folder missing}
shift
if [ -f "$dir/cluster.env" ]; then
  exec "$here/cluster.sh" sql 1 "$dir" "$@"
fi
exec "$here/dbserver.sh" sql "$dir" "$@"
