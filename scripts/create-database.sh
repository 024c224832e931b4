#!/usr/bin/env bash
# Creates the prepared Vellumark database on a private server started by dbserver.sh (or on a local
# cluster started by cluster.sh: through its first node, and it replicates), and the database user
# the clients log in with (rights on that database only, from loopback).
#   create-database.sh DIR DBNAME DBUSER DBPASSWORD SHARED_DIR
# The initial ADMIN password comes from VELLUMARK_ADMIN_PASSWORD (default ADMIN); it is stored
# only as an Argon2id hash, made by the vmpwhash tool (VMPWHASH names it).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
dir=$1 db=$2 user=$3 pass=$4 shared=$5
hasher=${VMPWHASH:?VMPWHASH must name the vmpwhash tool}

admin_pw=${VELLUMARK_ADMIN_PASSWORD:-ADMIN}
hash=$(printf '%s' "${admin_pw^^}" | "$hasher")

# Text inside a quoted SQL literal, and a whole quoted literal.
sql_escaped() { local s=${1//\\/\\\\}; printf '%s' "${s//\'/\\\'}"; }
sql_text() { printf "'%s'" "$(sql_escaped "$1")"; }

# The seed's placeholders stand inside quoted literals.
seed=$(cat "$root/db/seed.sql")
seed=${seed//'{{ADMIN_PASSWORD_HASH}}'/"$(sql_escaped "$hash")"}
seed=${seed//'{{SHARED_DIR}}'/"$(sql_escaped "$shared")"}

{
  echo "CREATE DATABASE \`$db\` CHARACTER SET utf8mb4;"
  echo "USE \`$db\`;"
  cat "$root/db/schema.sql"
  printf '%s\n' "$seed"
  for host in 127.0.0.1 localhost; do
    echo "CREATE USER IF NOT EXISTS $(sql_text "$user")@'$host';"
    echo "ALTER USER $(sql_text "$user")@'$host' IDENTIFIED BY $(sql_text "$pass");"
    echo "GRANT ALL PRIVILEGES ON \`$db\`.* TO $(sql_text "$user")@'$host';"
  done
} | "$here/server-sql.sh" "$dir"
mkdir -p "$shared/common" "$shared/attachments" "$shared/documents"
