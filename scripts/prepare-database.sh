#!/usr/bin/env bash
# The bundled server's Vellumark database and the user the client logs in as, on a private server
# started by dbserver.sh or a local cluster started by cluster.sh. Nothing that exists is ever
# dropped: the database holds the users' work.
#   prepare-database.sh DIR DBNAME DBUSER PWFILE SHARED_DIR
# - No database DBNAME: creates it and DBUSER with a new random password, written to PWFILE.
# - The database exists but PWFILE is missing or empty: gives DBUSER a new password, written to PWFILE.
# - Both exist: changes nothing.
# VMPWHASH names the password tool that create-database.sh needs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$1 db=$2 user=$3 pwfile=$4 shared=$5

new_password() { (umask 077; head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' >"$pwfile"); }
sql_text() { local s=${1//\\/\\\\}; printf "'%s'" "${s//\'/\\\'}"; }

# Database names are kept in lower case by this server (lower_case_table_names=1).
exists=$("$here/server-sql.sh" "$dir" --batch --skip-column-names -e \
  "SELECT COUNT(*) FROM information_schema.schemata WHERE LOWER(schema_name) = LOWER($(sql_text "$db"))")

if [ "$exists" = 0 ]; then
  echo "Creating the $db database..."
  new_password
  "$here/create-database.sh" "$dir" "$db" "$user" "$(cat "$pwfile")" "$shared"
elif [ ! -s "$pwfile" ]; then
  echo "The password of the database user $user was lost: setting a new one (the $db database stays as it is)."
  new_password
  pw=$(cat "$pwfile")
  for host in 127.0.0.1 localhost; do
    echo "CREATE USER IF NOT EXISTS $(sql_text "$user")@'$host';"
    echo "ALTER USER $(sql_text "$user")@'$host' IDENTIFIED BY $(sql_text "$pw");"
    echo "GRANT ALL PRIVILEGES ON \`$db\`.* TO $(sql_text "$user")@'$host';"
  done | "$here/server-sql.sh" "$dir"
fi
