#!/usr/bin/env bash
# A MariaDB Galera cluster of three nodes on loopback, each with its own data folder and settings, for
# trying the client on a cluster and for the cluster tests.
#   cluster.sh start DIR [PORT]  start all nodes (bootstrapping the first), wait until all are synced;
#                                node N takes client port PORT+N-1 (a free range when PORT is not given)
#   cluster.sh stop DIR          shut the nodes down in order, the last one safe to bootstrap from
#   cluster.sh status DIR        one line a node: up or down, its state, the cluster size it sees
#   cluster.sh kill N DIR        end node N at once (SIGKILL), as a machine that dies
#   cluster.sh restart N DIR     start node N again; it rejoins and catches up (or bootstraps, when alone)
#   cluster.sh sql N DIR [ARGS]  the mariadb client on node N as the local administrator (socket login)
# DIR/cluster.env holds the ports, and `hosts`: the server field for the client ("127.0.0.1:P1,...").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
nodes=(1 2 3)

usage() { echo "usage: $0 start DIR [PORT] | stop DIR | status DIR | kill N DIR | restart N DIR | sql N DIR [ARGS]" >&2; exit 2; }

cmd=${1:-}
case "$cmd" in
  start | stop | status) dir=${2:-} ;;
  kill | restart | sql) node=${2:-}; dir=${3:-}; [[ "$node" =~ ^[123]$ ]] || usage ;;
  *) usage ;;
esac
[ -n "$dir" ] || usage
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
me=$(id -un)

provider=/usr/lib/galera/libgalera_smm.so
[ -f "$provider" ] || provider=/usr/lib/libgalera_smm.so

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Ports, chosen once and kept in cluster.env: node N serves clients on base+N-1, and talks to the
# other nodes on base+10+N-1 (replication), base+20+N-1 (incremental transfer), base+30+N-1 (full copy).
choose_ports() {
  local base=${1:-}
  if [ -z "$base" ]; then
    for _ in $(seq 1 40); do
      base=$((20000 + RANDOM % 20000))
      local ok=1
      for off in 0 1 2 10 11 12 20 21 22 30 31 32; do port_free $((base + off)) || { ok=0; break; }; done
      [ $ok = 1 ] && break
      base=
    done
    [ -n "$base" ] || { echo "No free range of ports found for the cluster" >&2; exit 1; }
  fi
  {
    echo "base=$base"
    echo "hosts=127.0.0.1:$base,127.0.0.1:$((base + 1)),127.0.0.1:$((base + 2))"
  } >"$dir/cluster.env"
}

load_ports() {
  [ -f "$dir/cluster.env" ] || { echo "No cluster in $dir (start it first)" >&2; exit 1; }
  base=$(sed -n 's/^base=//p' "$dir/cluster.env")
}

ndir() { echo "$dir/node$1"; }
client_port() { echo $((base + $1 - 1)); }
gcomm_port() { echo $((base + 10 + $1 - 1)); }

sock() {
  local s
  s="$(ndir "$1")/mysqld.sock"
  [ ${#s} -gt 100 ] && s="/tmp/vmgc-$(printf '%s' "$(ndir "$1")" | md5sum | cut -c1-12).sock"
  echo "$s"
}

admin() { local n=$1; shift; mariadb-admin --no-defaults --socket="$(sock "$n")" -u "$me" "$@"; }
sql() { local n=$1; shift; mariadb --no-defaults --socket="$(sock "$n")" -u "$me" "$@"; }

pid_running() { [ -f "$(ndir "$1")/mysqld.pid" ] && kill -0 "$(cat "$(ndir "$1")/mysqld.pid")" 2>/dev/null; }

wsrep() { sql "$1" -N -B -e "show status like '$2'" 2>/dev/null | cut -f2; }

write_config() {
  local n=$1 d
  d=$(ndir "$n")
  mkdir -p "$d/data"
  local members
  members="127.0.0.1:$(gcomm_port 1),127.0.0.1:$(gcomm_port 2),127.0.0.1:$(gcomm_port 3)"
  # Rewritten at every start, so a moved range of ports always reaches all three files.
  cat >"$d/my.cnf" <<EOF
# Node $n of the cluster in $dir.
!include $root/db/server.cnf
[mysqld]
datadir=$d/data
binlog_format=ROW
innodb_autoinc_lock_mode=2
# A 16 MB body and the statement around it, on the replication path too.
max_allowed_packet=64M
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=vellumark
wsrep_cluster_address=gcomm://$members
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$(gcomm_port "$n")
# A node silent for 3 s (5 s by default) is suspected dead, and dropped once the others agree: until
# then the other nodes' commits wait, so this bounds the failover after a node dies.
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$(gcomm_port "$n");ist.recv_addr=127.0.0.1:$((base + 20 + n - 1));gcache.size=128M;evs.suspect_timeout=PT3S"
wsrep_sst_method=mariabackup
wsrep_sst_receive_address=127.0.0.1:$((base + 30 + n - 1))
EOF
}

# Starts node N; "new" bootstraps a new cluster from it. Waits until the node is synced.
start_node() {
  local n=$1 mode=${2:-join} d
  d=$(ndir "$n")
  if pid_running "$n" && [ "$(wsrep "$n" wsrep_ready)" = ON ]; then return 0; fi
  write_config "$n"
  if [ "$mode" = new ] && [ ! -d "$d/data/mysql" ]; then
    rm -rf "$d/data"
    mariadb-install-db --defaults-file="$d/my.cnf" --datadir="$d/data" --user="$me" --wsrep-on=OFF \
      --auth-root-authentication-method=socket --skip-test-db >"$d/install.log" 2>&1 ||
      { echo "Could not initialise $d/data; see $d/install.log" >&2; exit 1; }
  fi
  local extra=()
  [ "$(id -u)" = 0 ] && extra+=(--user=root)
  [ "$mode" = new ] && extra+=(--wsrep-new-cluster)
  mkdir -p "$d/tmp"
  mariadbd --defaults-file="$d/my.cnf" --socket="$(sock "$n")" --port="$(client_port "$n")" \
    --tmpdir="$d/tmp" --pid-file="$d/mysqld.pid" --log-error="$d/error.log" "${extra[@]}" >/dev/null 2>&1 &
  local pid=$!
  # A joiner receives a full copy first, which may take a while.
  for _ in $(seq 1 900); do
    if [ "$(wsrep "$n" wsrep_local_state_comment)" = Synced ] && [ "$(wsrep "$n" wsrep_ready)" = ON ]; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "Node $n did not join the cluster; see $d/error.log" >&2
  tail -n 8 "$d/error.log" >&2 || true
  exit 1
}

stop_node() {
  local n=$1 pid
  pid_running "$n" || return 0
  pid=$(cat "$(ndir "$n")/mysqld.pid")
  admin "$n" shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

grastate() { sed -n "s/^$2:[[:space:]]*//p" "$(ndir "$1")/data/grastate.dat" 2>/dev/null; }

# The node to start a stopped cluster from: the one marked safe (the last one shut down), else the
# one with the most transactions, marked safe by hand as an administrator would.
bootstrap_node() {
  local n best=1 bestseq=-2
  for n in "${nodes[@]}"; do
    [ "$(grastate "$n" safe_to_bootstrap)" = 1 ] && { echo "$n"; return; }
  done
  for n in "${nodes[@]}"; do
    local seq
    seq=$(grastate "$n" seqno)
    [ -n "$seq" ] && [ "$seq" -gt "$bestseq" ] && { best=$n; bestseq=$seq; }
  done
  [ -f "$(ndir "$best")/data/grastate.dat" ] &&
    sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(ndir "$best")/data/grastate.dat"
  echo "$best"
}

any_up() {
  local n
  for n in "${nodes[@]}"; do
    pid_running "$n" && [ "$(wsrep "$n" wsrep_ready)" = ON ] && return 0
  done
  return 1
}

case "$cmd" in
  start)
    [ -f "$dir/cluster.env" ] || choose_ports "${3:-}"
    load_ports
    if ! any_up; then
      first=1
      [ -d "$(ndir 1)/data/mysql" ] && first=$(bootstrap_node)
      start_node "$first" new
    fi
    for n in "${nodes[@]}"; do start_node "$n"; done
    ;;
  stop)
    [ -f "$dir/cluster.env" ] || exit 0
    load_ports
    for n in 3 2 1; do stop_node "$n"; done
    ;;
  status)
    load_ports
    up=0
    for n in "${nodes[@]}"; do
      if pid_running "$n" && admin "$n" ping >/dev/null 2>&1; then
        echo "node $n: up on 127.0.0.1:$(client_port "$n"), $(wsrep "$n" wsrep_local_state_comment), cluster of $(wsrep "$n" wsrep_cluster_size)"
        up=$((up + 1))
      else
        echo "node $n: down"
      fi
    done
    [ $up -gt 0 ]
    ;;
  kill)
    load_ports
    if pid_running "$node"; then
      kill -9 "$(cat "$(ndir "$node")/mysqld.pid")"
      while pid_running "$node"; do sleep 0.05; done
    fi
    ;;
  restart)
    load_ports
    if any_up; then
      start_node "$node"
    else
      [ -f "$(ndir "$node")/data/grastate.dat" ] &&
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(ndir "$node")/data/grastate.dat"
      start_node "$node" new
    fi
    ;;
  sql)
    load_ports
    shift 3
    sql "$node" "$@"
    ;;
esac
