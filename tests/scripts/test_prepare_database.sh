#!/usr/bin/env bash
# ./run.sh's database step (scripts/prepare-database.sh) on the test run's server: it creates the
# database and its user once, changes nothing when run again, and when the password file is lost it
# gives the user a new password and keeps the database with everything in it.
#   test_prepare_database.sh ROOT VMPWHASH
set -euo pipefail
root=$1
export VMPWHASH=$2
srv=${VELLUMARK_TEST_SERVER:?run through ctest}
prepare="$root/scripts/prepare-database.sh"
port=$(sed -n 's/^port=//p' "$srv/server.env")

tmp=$(mktemp -d)
db="vmrun_$$_$RANDOM" user="vmr$$"
cleanup() {
  "$root/scripts/dbserver.sh" sql "$srv" -e \
    "DROP DATABASE IF EXISTS \`$db\`; DROP USER IF EXISTS '$user'@'127.0.0.1', '$user'@'localhost'" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A statement as the client's database user, with the password from the file.
as_user() {
  MYSQL_PWD=$(cat "$tmp/pw") mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$port" -u "$user" \
    --batch --skip-column-names "$db" -e "$1"
}

"$prepare" "$srv" "$db" "$user" "$tmp/pw" "$tmp/shared" >/dev/null
[ "$(stat -c %a "$tmp/pw")" = 600 ] || fail "the password file can be read by others"
[ "$(as_user 'SELECT UserName FROM users')" = ADMIN ] || fail "no prepared database"
as_user "INSERT INTO projects (ProjectName) VALUES ('Work in progress')"
first=$(cat "$tmp/pw")

"$prepare" "$srv" "$db" "$user" "$tmp/pw" "$tmp/shared" >/dev/null
[ "$(cat "$tmp/pw")" = "$first" ] || fail "a second run changed the password"
[ "$(as_user 'SELECT ProjectName FROM projects')" = "Work in progress" ] || fail "a second run lost the rows"

rm "$tmp/pw"
"$prepare" "$srv" "$db" "$user" "$tmp/pw" "$tmp/shared" >/dev/null
[ -s "$tmp/pw" ] && [ "$(cat "$tmp/pw")" != "$first" ] || fail "no new password after the file was lost"
[ "$(as_user 'SELECT ProjectName FROM projects')" = "Work in progress" ] || fail "the existing database was replaced"
echo "ok"
